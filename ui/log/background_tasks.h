// One thread of the process's own that runs small jobs in the order they come, so that the
// window's thread does not wait for them: freeing a big text document, turning a copy of the
// log into the bytes another program pastes. It starts with the first job and ends with the
// application.
#pragma once

#include <functional>

// Queues a job for the background thread. Returns false, having run nothing, when the thread
// cannot start or the job cannot be queued (no memory): the caller then does the work itself.
bool RunInBackground(std::function<void()>& job);

// Returns once every job queued so far has run and the job's captures are gone.
void WaitForBackgroundTasks();

// How many callers of WaitForBackgroundTasks wait now, asleep until a job ends (a test holds a
// job and looks at a waiter through this).
int WaitersForBackgroundTasks();
