// Closes players and conversion jobs whose close was asked for on one of their
// own threads (from inside one of their callbacks). Such a thread cannot join
// itself, so the object is handed to this process-wide thread, which destroys
// it once the asking thread has returned from its callback.
#pragma once
#include <functional>

class CPlaySession;

void ReapSessionLater(CPlaySession* session);
// destroy runs on the reaper's thread; it may join the asking thread.
void ReapLater(std::function<void()> destroy);
// Destroys everything still waiting and stops the thread.
void DrainSessionReaper();
