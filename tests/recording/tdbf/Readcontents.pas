{ Prints every field of every record of a dBASE table with Free Pascal's TDbf, one line per value:
  record|field name|field type|value. Texts are printed as hex bytes, so that no code page gets between. }
program Readcontents;

{$mode objfpc}{$H+}

uses
  SysUtils, DB, Dbf;

function Hex(const Text: AnsiString): string;
var
  I: Integer;
begin
  Result := '';
  for I := 1 to Length(Text) do
    Result := Result + IntToHex(Ord(Text[I]), 2);
end;

var
  Table: TDbf;
  I, Row: Integer;
  Field: TField;
  Value: string;
begin
  Table := TDbf.Create(nil);
  try
    Table.FilePathFull := ExtractFilePath(ParamStr(1));
    Table.TableName := ExtractFileName(ParamStr(1));
    Table.ReadOnly := True;
    Table.Open;
    WriteLn('level|', Table.TableLevel);
    WriteLn('fields|', Table.FieldCount);
    WriteLn('records|', Table.RecordCount);
    Row := 0;
    Table.First;
    while not Table.EOF do
    begin
      Inc(Row);
      for I := 0 to Table.FieldCount - 1 do
      begin
        Field := Table.Fields[I];
        case Field.DataType of
          ftInteger, ftSmallint, ftLargeint, ftAutoInc:
            Value := IntToStr(Field.AsInteger);
          ftFloat:
            Value := FloatToStrF(Field.AsFloat, ffGeneral, 17, 0, DefaultFormatSettings);
          ftDate, ftDateTime:
            Value := FormatDateTime('yyyy-mm-dd', Field.AsDateTime);
          ftString, ftFixedChar:
            Value := Hex(Field.AsString);
        else
          Value := '?';
        end;
        WriteLn(Row, '|', Field.FieldName, '|', FieldTypeNames[Field.DataType], '|', Value);
      end;
      Table.Next;
    end;
    Table.Close;
  finally
    Table.Free;
  end;
end.
