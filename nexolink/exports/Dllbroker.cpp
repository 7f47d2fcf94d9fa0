// The exported C interface: each export forwards to one method of its family's object, and no exception
// crosses it (a failure becomes the family's result code and a line on standard error).
#include "nexolink.h"

#include "Cconnector.h"
#include "Dsaver.h"
#include "Longqueue.h"
#include "Mainthread.h"
#include "Sconnector.h"
#include "Tracesink.h"

#include <cstdio>
#include <exception>

namespace {

// Runs `call` and turns any exception into `failure`, with a line on standard error naming the export.
template <typename Result, typename Call>
Result Guarded(const char* exportName, Result failure, Call&& call) noexcept {
    // The function is noexcept, so an exception that got past these handlers would end the host's
    // process through std::terminate. The catch-all takes what is not derived from std::exception.
    try {
        return call();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Nexolink: %s: %s\n", exportName, error.what());
    } catch (...) {
        std::fprintf(stderr, "Nexolink: %s: unexpected error\n", exportName);
    }
    // Reached only after a caught exception; a call that succeeds has already returned its own
    // result from inside the try block.
    return failure;
}

template <typename Call> void GuardedVoid(const char* exportName, Call&& call) noexcept {
    // Guarded needs a value to return, so the void call is wrapped in one that yields 0. The value
    // is dropped: the host of a void export learns of a failure only from the line on standard
    // error.
    Guarded<int>(exportName, 0, [&] {
        call();
        return 0;
    });
}

// The line to the trace sink for a refused call. Kept out of line and marked cold: its text buffer would
// otherwise give every export a large stack frame, paid on each call although the refusal is rare.
[[gnu::cold, gnu::noinline]] void ReportNullPointer(const char* exportName) noexcept {
    char line[160];
    // snprintf cuts the text to the buffer and ends it with a zero, so an overlong export name
    // shortens the line and does not overrun it.
    std::snprintf(line, sizeof line, "%s: Нулевой указатель, вызов отклонен", exportName);
    TraceSinkWrite(line);
}

// True, with a line to the trace sink whatever the switch, if the export was given a null pointer that it
// would follow: the export then refuses the call with its family's failure code.
inline bool Refused(const char* exportName, bool missing) noexcept {
    // The exports ask this before they enter Guarded, because following a null pointer is not a
    // C++ exception and no catch block there would stop it.
    if (!missing) [[likely]]
        return false;
    ReportNullPointer(exportName);
    return true;
}

// A record of `length` bytes at `data`: null is allowed only for an empty one.
bool NoBytes(const void* data, int length) {
    // With null data, length 0 gives false and the call goes on, while length 8 gives true and the
    // call is refused. A negative length is not judged here and reaches the called method as it
    // is.
    return data == nullptr && length > 0;
}

// The handle is the object's own address under an opaque type. The cast checks nothing, so it
// holds only for a handle from LQ_Create that LQ_Close has not yet released.
TLongQueue* Queue(LQ_Queue* handle) {
    return reinterpret_cast<TLongQueue*>(handle);
}

// The same kind of cast for handles from DS_CreateDSaver; a null handle stays null, which DS_Close
// relies on.
TDSaver* Saver(DS_Saver* handle) {
    return reinterpret_cast<TDSaver*>(handle);
}

} // namespace

extern "C" {

// ---- LQ_ ------------------------------------------------------------------------------------------

LQ_Queue* NX_CALL LQ_Create(int capacity) {
    // The result type is spelled out because nullptr alone would be deduced as std::nullptr_t. An
    // exception from the allocation or the constructor gives the host null; otherwise the host
    // owns the queue until it calls LQ_Close.
    return Guarded<LQ_Queue*>("LQ_Create", nullptr,
                              [&] { return reinterpret_cast<LQ_Queue*>(new TLongQueue(capacity)); });
}

int NX_CALL LQ_AddWithBlocking(LQ_Queue* queue, const void* data, int length) {
    // A refusal and an exception both give 1, so the host can tell them apart only by where the
    // line was written: the trace sink for the first, standard error for the second.
    if (Refused("LQ_AddWithBlocking", !queue || NoBytes(data, length)))
        return 1;
    return Guarded("LQ_AddWithBlocking", 1, [&] { return Queue(queue)->AddWithBlocking(data, length); });
}

int NX_CALL LQ_AddWithoutBlocking(LQ_Queue* queue, const void* data, int length) {
    if (Refused("LQ_AddWithoutBlocking", !queue || NoBytes(data, length)))
        return 1;
    return Guarded("LQ_AddWithoutBlocking", 1,
                   [&] { return Queue(queue)->AddWithoutBlocking(data, length); });
}

int NX_CALL LQ_Extract(LQ_Queue* queue, void** element) {
    // On a refusal *element is left as it was, so the host must look at the result before it uses
    // the pointer.
    if (Refused("LQ_Extract", !queue || !element))
        return 4;
    return Guarded("LQ_Extract", 4, [&] { return Queue(queue)->Extract(element); });
}

int NX_CALL LQ_ExtractPrepared(LQ_Queue* queue, void** element) {
    if (Refused("LQ_ExtractPrepared", !queue || !element))
        return 4;
    return Guarded("LQ_ExtractPrepared", 4, [&] { return Queue(queue)->ExtractPrepared(element); });
}

void NX_CALL LQ_UpdateLastElement(LQ_Queue* queue, int offset, const void* source, int sourceLength,
                                  void* copy, int copyLength) {
    // Each buffer is checked against its own length, so either may be left out: a null source with
    // sourceLength 0 passes beside a real copy buffer of 16 bytes, but a null copy with copyLength
    // 16 refuses the whole call and nothing is updated.
    if (Refused("LQ_UpdateLastElement", !queue || NoBytes(source, sourceLength) || NoBytes(copy, copyLength)))
        return;
    GuardedVoid("LQ_UpdateLastElement",
                [&] { Queue(queue)->UpdateLastElement(offset, source, sourceLength, copy, copyLength); });
}

void NX_CALL LQ_GetLastElement(LQ_Queue* queue, void* copy, int copyLength) {
    // A null copy with copyLength 0 is let through to the queue; with a positive length it is
    // refused.
    if (Refused("LQ_GetLastElement", !queue || NoBytes(copy, copyLength)))
        return;
    GuardedVoid("LQ_GetLastElement", [&] { Queue(queue)->GetLastElement(copy, copyLength); });
}

void NX_CALL LQ_InstantlyCompletion(LQ_Queue* queue) {
    if (Refused("LQ_InstantlyCompletion", !queue))
        return;
    GuardedVoid("LQ_InstantlyCompletion", [&] { Queue(queue)->InstantlyCompletion(); });
}

int NX_CALL LQ_DeferredCompletion(LQ_Queue* queue) {
    // 1 stands for a refusal or an exception here; any other outcome is the queue's own result,
    // passed on unchanged.
    if (Refused("LQ_DeferredCompletion", !queue))
        return 1;
    return Guarded("LQ_DeferredCompletion", 1, [&] { return Queue(queue)->DeferredCompletion(); });
}

void NX_CALL LQ_ClearList(LQ_Queue* queue) {
    if (Refused("LQ_ClearList", !queue))
        return;
    GuardedVoid("LQ_ClearList", [&] { Queue(queue)->ClearList(); });
}

void NX_CALL LQ_Close(LQ_Queue* queue) {
    if (Refused("LQ_Close", !queue))
        return;
    GuardedVoid("LQ_Close", [&] {
        TLongQueue* object = Queue(queue);
        // Close runs while the object is still whole, and the delete follows it. From then on the
        // handle dangles, so no other thread may still be inside an LQ_ call on this queue.
        object->Close();
        delete object;
    });
}

// ---- SC_, CC_ and NX_CheckSynchronize ---------------------------------------------------------------

SC_Connector* NX_CALL SC_CreateConnector(int port, RequestHandler handler, void* hostData,
                                         unsigned char trace) {
    return Guarded<SC_Connector*>("SC_CreateConnector", nullptr, [&] {
        // The flag comes as a byte across the C interface, and any value but 0 turns the trace on.
        // Listening is a separate step, SC_OpenConnector, which has a result code to report a port
        // that could not be opened.
        return reinterpret_cast<SC_Connector*>(new TSConnector(port, handler, hostData, trace != 0));
    });
}

int NX_CALL SC_OpenConnector(SC_Connector* connector) {
    // The refusal code 1 is also what OpenConnector returns when a port cannot be listened on, so
    // the host can treat every nonzero result as not open.
    if (Refused("SC_OpenConnector", !connector))
        return 1;
    return Guarded("SC_OpenConnector", 1,
                   [&] { return reinterpret_cast<TSConnector*>(connector)->OpenConnector(); });
}

int NX_CALL SC_SendDataWithBlocking(SC_Connector* connector, const void* data, int length) {
    // Both send exports let an empty record with null data through and leave its handling to the
    // connector.
    if (Refused("SC_SendDataWithBlocking", !connector || NoBytes(data, length)))
        return 1;
    return Guarded("SC_SendDataWithBlocking", 1, [&] {
        return reinterpret_cast<TSConnector*>(connector)->SendDataWithBlocking(data, length);
    });
}

int NX_CALL SC_SendDataWithoutBlocking(SC_Connector* connector, const void* data, int length) {
    if (Refused("SC_SendDataWithoutBlocking", !connector || NoBytes(data, length)))
        return 1;
    return Guarded("SC_SendDataWithoutBlocking", 1, [&] {
        return reinterpret_cast<TSConnector*>(connector)->SendDataWithoutBlocking(data, length);
    });
}

void NX_CALL SC_SynchronizeR(SC_Connector* connector, int clientId, BoundMethod method) {
    // Only the code pointer is required, since it is what gets called; the method's data pointer
    // is passed on unchecked and may be null.
    if (Refused("SC_SynchronizeR", !connector || !method.code))
        return;
    GuardedVoid("SC_SynchronizeR",
                [&] { reinterpret_cast<TSConnector*>(connector)->SynchronizeR(clientId, method); });
}

int NX_CALL SC_CloseConnector(SC_Connector* connector) {
    if (Refused("SC_CloseConnector", !connector))
        return 0;
    return Guarded("SC_CloseConnector", 0, [&] {
        auto* object = reinterpret_cast<TSConnector*>(connector);
        // Kept in a local because the object may be deleted before the result is returned.
        const int result = object->CloseConnector();
        // A client thread that outlived its wait still uses the connector: it is then left to it.
        if (!object->ThreadsLeftRunning())
            delete object;
        return result;
    });
}

int NX_CALL SC_ClientStart(SC_Connector* connector, int clientId) {
    // An unknown client identifier is not caught here; the connector looks it up and its result is
    // passed through.
    if (Refused("SC_ClientStart", !connector))
        return 0;
    return Guarded("SC_ClientStart", 0,
                   [&] { return reinterpret_cast<TSConnector*>(connector)->ClientStart(clientId); });
}

int NX_CALL SC_ClientStop(SC_Connector* connector, int clientId) {
    if (Refused("SC_ClientStop", !connector))
        return 0;
    return Guarded("SC_ClientStop", 0,
                   [&] { return reinterpret_cast<TSConnector*>(connector)->ClientStop(clientId); });
}

void NX_CALL SC_ClientClose(SC_Connector* connector, int clientId) {
    if (Refused("SC_ClientClose", !connector))
        return;
    GuardedVoid("SC_ClientClose", [&] { reinterpret_cast<TSConnector*>(connector)->ClientClose(clientId); });
}

int NX_CALL SC_GetClientCount(SC_Connector* connector) {
    // A null handle gives 0, the same number as a connector without clients; only the line in the
    // trace sink tells the two apart.
    if (Refused("SC_GetClientCount", !connector))
        return 0;
    return Guarded("SC_GetClientCount", 0,
                   [&] { return reinterpret_cast<TSConnector*>(connector)->GetClientCount(); });
}

int NX_CALL SC_GetActiveClientCount(SC_Connector* connector) {
    if (Refused("SC_GetActiveClientCount", !connector))
        return 0;
    return Guarded("SC_GetActiveClientCount", 0,
                   [&] { return reinterpret_cast<TSConnector*>(connector)->GetActiveClientCount(); });
}

CC_Connector* NX_CALL CC_CreateConnector(const char* host, int port, DataHandler handler, void* hostData,
                                         unsigned char trace) {
    return Guarded<CC_Connector*>("CC_CreateConnector", nullptr, [&] {
        // The new object belongs to the host until CC_CloseConnector deletes it.
        return reinterpret_cast<CC_Connector*>(new TCConnector(host, port, handler, hostData, trace != 0));
    });
}

int NX_CALL CC_OpenConnector(CC_Connector* connector) {
    if (Refused("CC_OpenConnector", !connector))
        return 1;
    return Guarded("CC_OpenConnector", 1,
                   [&] { return reinterpret_cast<TCConnector*>(connector)->OpenConnector(); });
}

int NX_CALL CC_SendRequest(CC_Connector* connector, unsigned char request, unsigned char* reply,
                           int* replyLength) {
    // The reply buffer and its length are both needed, so a host that does not care about the
    // reply must still pass the two of them.
    if (Refused("CC_SendRequest", !connector || !reply || !replyLength))
        return 1;
    return Guarded("CC_SendRequest", 1, [&] {
        return reinterpret_cast<TCConnector*>(connector)->SendRequest(request, reply, replyLength);
    });
}

// The dispatch does not need the connector: a handler thread that outlived its connector's close may
// still call this from its data handler.
void NX_CALL CC_Synchronize(CC_Connector*, BoundMethod method) {
    // The connector argument is left unnamed and is not checked, so a null or already released one
    // does no harm here. The dispatch goes through a static method and needs nothing but the code
    // and data pointers.
    if (Refused("CC_Synchronize", !method.code))
        return;
    GuardedVoid("CC_Synchronize", [&] { TMainThread::Synchronize(method.code, method.data); });
}

// The connector is released with its close: the host does not use the handle afterwards.
int NX_CALL CC_CloseConnector(CC_Connector* connector) {
    if (Refused("CC_CloseConnector", !connector))
        return 0;
    return Guarded("CC_CloseConnector", 0, [&] {
        auto* object = reinterpret_cast<TCConnector*>(connector);
        // The connector's own result is not read: the export returns 0 after a close, a refusal
        // and an exception alike. The delete needs no check for running threads as in
        // SC_CloseConnector, since the handler thread has its own copies of the handler and host
        // data and shares ownership of the queue.
        object->CloseConnector();
        delete object;
        return 0;
    });
}

int NX_CALL NX_CheckSynchronize(int timeoutMs) {
    // There is no handle to check, because the call serves the library's static dispatcher and not
    // one connector. An exception is reported as 0.
    return Guarded("NX_CheckSynchronize", 0, [&] { return TMainThread::CheckSynchronize(timeoutMs); });
}

// ---- DS_ ------------------------------------------------------------------------------------------

DS_Saver* NX_CALL DS_CreateDSaver(const char* comment, const char* archiveRoot, const char* rateText,
                                  unsigned char speedPowerPrecision, unsigned char trace) {
    return Guarded<DS_Saver*>("DS_CreateDSaver", nullptr, [&] {
        // Both flags arrive as bytes and count as true for any value but 0.
        return reinterpret_cast<DS_Saver*>(
            new TDSaver(comment, archiveRoot, rateText, speedPowerPrecision != 0, trace != 0));
    });
}

int NX_CALL DS_CreateChannel(DS_Saver* saver, int slot, const void* descriptor, double timeRange,
                             double baseRange, double speedRange, double powerRange, int averaging,
                             float baseLimit) {
    // Only the two pointers are checked here; the slot number and the ranges go to the saver
    // unjudged. A refusal and an exception both give 1.
    if (Refused("DS_CreateChannel", !saver || !descriptor))
        return 1;
    return Guarded("DS_CreateChannel", 1, [&] {
        return Saver(saver)->CreateChannel(slot, descriptor, timeRange, baseRange, speedRange, powerRange,
                                           averaging, baseLimit);
    });
}

void NX_CALL DS_StartZapis(DS_Saver* saver, int eventNumber) {
    // The event number is forwarded as it is, here and in the other recording exports below; a
    // null saver is their only ground for refusal.
    if (Refused("DS_StartZapis", !saver))
        return;
    GuardedVoid("DS_StartZapis", [&] { Saver(saver)->StartZapis(eventNumber); });
}

int NX_CALL DS_SaveToFile(DS_Saver* saver, int slot, const void* sample) {
    if (Refused("DS_SaveToFile", !saver || !sample))
        return 1;
    return Guarded("DS_SaveToFile", -1, [&] { return Saver(saver)->SaveToFile(slot, sample); });
}

void NX_CALL DS_PriostZapis(DS_Saver* saver, int eventNumber) {
    if (Refused("DS_PriostZapis", !saver))
        return;
    GuardedVoid("DS_PriostZapis", [&] { Saver(saver)->PriostZapis(eventNumber); });
}

void NX_CALL DS_ProdolZapis(DS_Saver* saver, int eventNumber) {
    if (Refused("DS_ProdolZapis", !saver))
        return;
    GuardedVoid("DS_ProdolZapis", [&] { Saver(saver)->ProdolZapis(eventNumber); });
}

void NX_CALL DS_StopZapis(DS_Saver* saver, int eventNumber) {
    if (Refused("DS_StopZapis", !saver))
        return;
    GuardedVoid("DS_StopZapis", [&] { Saver(saver)->StopZapis(eventNumber); });
}

void NX_CALL DS_UstSobOperator(DS_Saver* saver, int eventNumber) {
    if (Refused("DS_UstSobOperator", !saver))
        return;
    GuardedVoid("DS_UstSobOperator", [&] { Saver(saver)->UstSobOperator(eventNumber); });
}

void NX_CALL DS_Close(DS_Saver* saver) {
    // A null handle is not refused here as in the other DS_ exports: deleting a null pointer does
    // nothing, so the call ends quietly without a line in the trace sink. For a real saver the
    // destructor does all of the closing, and the handle must not be used again.
    GuardedVoid("DS_Close", [&] { delete Saver(saver); });
}

} // extern "C"
