// Thread priority: "one step above normal" for the library's worker threads.
#pragma once

// Raises the calling thread's priority one step; best effort, a refusal is ignored.
void RaiseThreadPriority();
