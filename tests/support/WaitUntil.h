#pragma once
#include <chrono>
#include <functional>

// Polls the condition until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));
