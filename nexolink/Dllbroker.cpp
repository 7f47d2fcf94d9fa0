// The exported C interface: each export forwards to one method of its family's object, and no exception
// crosses it (a failure becomes the family's result code and a line on standard error).
#include "nexolink.h"

#include "Longqueue.h"
// (connection includes)
// (recording includes)
#include "Dsaver.h"

#include <cstdio>
#include <exception>

namespace {

// Runs `call` and turns any exception into `failure`, with a line on standard error naming the export.
template <typename Result, typename Call>
Result Guarded(const char* exportName, Result failure, Call&& call) noexcept {
    // Being noexcept, this function would end the host process if anything escaped it. The second
    // handler is therefore needed for thrown objects that do not derive from std::exception.
    try {
        return call();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Nexolink: %s: %s\n", exportName, error.what());
    } catch (...) {
        std::fprintf(stderr, "Nexolink: %s: unexpected error\n", exportName);
    }
    return failure;
}

// Gives a call without a result the int that Guarded needs, then discards it. The caller of such
// an export gets no sign of a failure except the line on standard error.
template <typename Call> void GuardedVoid(const char* exportName, Call&& call) noexcept {
    Guarded<int>(exportName, 0, [&] {
        call();
        return 0;
    });
}

// The handle is the object's own address under an opaque type, and the cast checks nothing. A
// handle of another family, or one already closed, must not get here.
TLongQueue* Queue(LQ_Queue* handle) { return reinterpret_cast<TLongQueue*>(handle); }

TDSaver* Saver(DS_Saver* handle) { return reinterpret_cast<TDSaver*>(handle); }

} // namespace

extern "C" {

// ---- LQ_ ------------------------------------------------------------------------------------------

LQ_Queue* NX_CALL LQ_Create(int capacity) {
    // The result type is spelled out because a bare nullptr would be deduced as std::nullptr_t,
    // not as a handle type.
    return Guarded<LQ_Queue*>("LQ_Create", nullptr,
                              [&] { return reinterpret_cast<LQ_Queue*>(new TLongQueue(capacity)); });
}

// The failure value 1 also fixes the result type as int. It equals a code the queue itself can
// return, so the number alone does not tell an exception from an ordinary refusal; the line on
// standard error does.
int NX_CALL LQ_AddWithBlocking(LQ_Queue* queue, const void* data, int length) {
    return Guarded("LQ_AddWithBlocking", 1, [&] { return Queue(queue)->AddWithBlocking(data, length); });
}

int NX_CALL LQ_AddWithoutBlocking(LQ_Queue* queue, const void* data, int length) {
    return Guarded("LQ_AddWithoutBlocking", 1, [&] { return Queue(queue)->AddWithoutBlocking(data, length); });
}

// An exception gives the same 4 as a completed queue, so a consumer loop that leaves on 4 also
// ends after a failure. The wrapper does not set *element in that case; use it only after 0.
int NX_CALL LQ_Extract(LQ_Queue* queue, void** element) {
    return Guarded("LQ_Extract", 4, [&] { return Queue(queue)->Extract(element); });
}

// The failure value is 4 and not 1: a polling caller would take 1 for a list that is empty for the
// moment and try again.
int NX_CALL LQ_ExtractPrepared(LQ_Queue* queue, void** element) {
    return Guarded("LQ_ExtractPrepared", 4, [&] { return Queue(queue)->ExtractPrepared(element); });
}

void NX_CALL LQ_UpdateLastElement(LQ_Queue* queue, int offset, const void* source, int sourceLength, void* copy,
                                  int copyLength) {
    GuardedVoid("LQ_UpdateLastElement",
                [&] { Queue(queue)->UpdateLastElement(offset, source, sourceLength, copy, copyLength); });
}

void NX_CALL LQ_GetLastElement(LQ_Queue* queue, void* copy, int copyLength) {
    GuardedVoid("LQ_GetLastElement", [&] { Queue(queue)->GetLastElement(copy, copyLength); });
}

void NX_CALL LQ_InstantlyCompletion(LQ_Queue* queue) {
    GuardedVoid("LQ_InstantlyCompletion", [&] { Queue(queue)->InstantlyCompletion(); });
}

// On 1 the caller cannot count on the pending block having been handed over.
int NX_CALL LQ_DeferredCompletion(LQ_Queue* queue) {
    return Guarded("LQ_DeferredCompletion", 1, [&] { return Queue(queue)->DeferredCompletion(); });
}

void NX_CALL LQ_ClearList(LQ_Queue* queue) {
    GuardedVoid("LQ_ClearList", [&] { Queue(queue)->ClearList(); });
}

// Close runs while the object is still whole, then delete releases what LQ_Create allocated. No
// other thread may still be using the queue when delete runs, since the handle then points to
// freed memory.
void NX_CALL LQ_Close(LQ_Queue* queue) {
    GuardedVoid("LQ_Close", [&] {
        TLongQueue* object = Queue(queue);
        object->Close();
        delete object;
    });
}

// ---- SC_, CC_ and NX_CheckSynchronize ---------------------------------------------------------------
// (connection exports)

// ---- DS_ ------------------------------------------------------------------------------------------
// (recording exports)

DS_Saver* NX_CALL DS_CreateDSaver(const char* comment, const char* archiveRoot, const char* rateText,
                                  unsigned char speedPowerPrecision, unsigned char trace) {
    // The C interface passes flags as bytes, and any nonzero value counts as true: 2 means the
    // same as 1. If the constructor throws, the language frees the memory of new and the host gets
    // NULL.
    return Guarded<DS_Saver*>("DS_CreateDSaver", nullptr, [&] {
        return reinterpret_cast<DS_Saver*>(
            new TDSaver(comment, archiveRoot, rateText, speedPowerPrecision != 0, trace != 0));
    });
}

int NX_CALL DS_CreateChannel(DS_Saver* saver, int slot, const void* descriptor, double timeRange, double baseRange,
                             double speedRange, double powerRange, int averaging, float baseLimit) {
    // Capturing the arguments by reference is enough because Guarded runs the lambda before this
    // function returns; it must not be kept for later. An exception gives 1, the same number as a
    // slot whose channel is recording.
    return Guarded("DS_CreateChannel", 1, [&] {
        return Saver(saver)->CreateChannel(slot, descriptor, timeRange, baseRange, speedRange, powerRange, averaging,
                                           baseLimit);
    });
}

// A recording that fails to start cannot be recognised from this call, which returns nothing; the
// host learns of it only through standard error.
void NX_CALL DS_StartZapis(DS_Saver* saver, int eventNumber) {
    GuardedVoid("DS_StartZapis", [&] { Saver(saver)->StartZapis(eventNumber); });
}

// An exception gives -1, as a missing channel does, so any nonzero result means that the sample
// was not handled.
int NX_CALL DS_SaveToFile(DS_Saver* saver, int slot, const void* sample) {
    return Guarded("DS_SaveToFile", -1, [&] { return Saver(saver)->SaveToFile(slot, sample); });
}

void NX_CALL DS_PriostZapis(DS_Saver* saver, int eventNumber) {
    GuardedVoid("DS_PriostZapis", [&] { Saver(saver)->PriostZapis(eventNumber); });
}

void NX_CALL DS_ProdolZapis(DS_Saver* saver, int eventNumber) {
    GuardedVoid("DS_ProdolZapis", [&] { Saver(saver)->ProdolZapis(eventNumber); });
}

void NX_CALL DS_StopZapis(DS_Saver* saver, int eventNumber) {
    GuardedVoid("DS_StopZapis", [&] { Saver(saver)->StopZapis(eventNumber); });
}

void NX_CALL DS_UstSobOperator(DS_Saver* saver, int eventNumber) {
    GuardedVoid("DS_UstSobOperator", [&] { Saver(saver)->UstSobOperator(eventNumber); });
}

// Unlike LQ_Close, this makes no separate closing call before delete, so all the clean-up rests
// with the destructor. The handle must not be used afterwards.
void NX_CALL DS_Close(DS_Saver* saver) {
    GuardedVoid("DS_Close", [&] { delete Saver(saver); });
}

} // extern "C"
