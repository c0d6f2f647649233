#pragma once
// The main thread: the thread that started the process and iterates the
// default GMainContext (the GTK main loop).

#include <functional>

namespace dispatch {

// True on the thread that ran the process's static initialisers (the main thread).
bool isMainThread();

// Posts a block to the main thread's FIFO. Blocks run one after the other, in
// the order posted, when the default GMainContext is iterated; posting works
// from any thread and never runs the block inline, also on the main thread.
// DispatchQueue.main, OperationQueue.main and RunLoop.main all post here.
void postToMainThread(std::function<void()> block);

}  // namespace dispatch
