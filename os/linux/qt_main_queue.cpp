#include <QMetaObject>
#include <QObject>

#include "os/main_queue.h"

namespace tolmira::os {
namespace {

class QtMainQueue final : public MainQueue {
 public:
  // Posting an event to an object is safe from any thread; the work runs on
  // the thread the context object lives on, and dies with it.
  void post(Work work) override { QMetaObject::invokeMethod(&context_, std::move(work), Qt::QueuedConnection); }

 private:
  QObject context_;
};

}  // namespace

std::unique_ptr<MainQueue> makeQtMainQueue() { return std::make_unique<QtMainQueue>(); }

}  // namespace tolmira::os
