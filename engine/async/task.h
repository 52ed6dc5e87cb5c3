#pragma once
// Asynchronous steps are coroutines returning Task<T>. A task starts at once
// and runs until its first co_await; a task whose handle is dropped keeps
// running to the end (see `detach` for fire-and-forget work).

#include <QCoroTask>

namespace engine {

template <typename T = void>
using Task = QCoro::Task<T>;

}  // namespace engine
