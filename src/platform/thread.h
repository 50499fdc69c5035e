#pragma once
// A thread's stack between bursts of work.

namespace kestrin {

// Gives the pages of the calling thread's stack below its current frame back to the system;
// the thread goes on as before and gets pages again as it needs them. Wine touches about a
// megabyte of every thread's stack when the thread starts, and keeps the stack of the thread
// that ended last until the next one ends: a worker calls this as its last step, the user
// interface thread once it has started, so that a program idling in the notification area
// all day does not hold those pages.
void release_unused_stack();

}  // namespace kestrin
