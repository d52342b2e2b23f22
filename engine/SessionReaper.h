// Closes players whose close was asked for on one of their own threads (from
// inside their end or side-data callback). Such a thread cannot join itself,
// so the player is handed to this process-wide thread, which stops and
// destroys it once the asking thread has returned from its callback.
#pragma once

class CPlaySession;

void ReapSessionLater(CPlaySession* session);
// Destroys every player still waiting and stops the thread.
void DrainSessionReaper();
