// The user's regional settings as the data tables need them, read without changing the process's locale.
#pragma once

// The decimal separator of the user's numeric locale: on Linux from LC_ALL, LC_NUMERIC or LANG in the
// environment (the first one set), "." when none names an installed locale; on Windows the user's
// default locale.
char RegionalDecimalSeparator();

// True if texts that a host passes in are UTF-8 (Linux), false if they are Windows-1251 (Windows).
bool HostTextIsUtf8();
