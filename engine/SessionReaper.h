// Destroys players and conversion jobs away from the thread that closed them:
// one closed on one of its own threads (from inside one of its callbacks),
// which cannot join itself, one closed inside another of its calls, or one
// whose thread did not stop in time (a plug-in read stuck on a card that was
// pulled out). A process-wide thread destroys each, waiting without limit for
// its threads, so that what they use stays alive until they have ended.
#pragma once
#include <cstdint>
#include <functional>
#include "WorkThread.h"

class CPlaySession;

void ReapSessionLater(CPlaySession* session);
// destroy runs on the reaper's thread; it may join the asking thread.
void ReapLater(std::function<void()> destroy);
// Waits up to timeoutMs for everything handed over to be destroyed, then
// stops the thread. false when a destruction was still waiting for a thread:
// it goes on, and what that thread uses must stay (the plug-ins).
bool DrainSessionReaper(uint32_t timeoutMs = WAIT_INFINITE);
