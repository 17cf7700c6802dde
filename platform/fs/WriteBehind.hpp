#pragma once
// The process's write-behind queue: disk writes a caller must not wait on (a
// click's preference, a file a display change puts in place) run one at a
// time, in the order they were handed in, on a thread of their own. One
// order for every such write keeps what several files say together: after
// a crash the disk holds the writes up to some point, never a later one
// without an earlier one. A normal exit waits for the queue.
//
// Callers keep what they handed in readable themselves until it has landed
// (a preference view, the stored files): the queue only writes.
//
// Threads: any thread may post; jobs never post or drain from inside a job.
#include <functional>

namespace platform::fs::WriteBehind {

using Job = std::function<void()>;

// Adds a job at the end of the queue.
void post(Job job);
// When the last job not yet started was posted with this key, runs `extend`
// (under the queue's lock, so before that job starts) instead of adding
// `job`: the waiting job takes the later work too without passing anything
// posted after it.
void postOrExtend(const void* key, Job job, const std::function<void()>& extend);
// Waits until every job posted so far has run. Never from a job.
void drain();
// Whether a job is waiting or running.
bool busy();

} // namespace platform::fs::WriteBehind
