#pragma once

#include <functional>

/** Runs the message loop, timers and all, until done() holds or timeoutMs has passed; answers done(). */
bool RunUntil (const std::function<bool()>& done, int timeoutMs = 20000);

/** Runs the message loop for so long. */
void RunFor (int ms);
