#pragma once

#include <string>
#include <vector>

#include "app/services/customer_name_store/customer_name_store.h"
#include "call_script.h"

namespace fakes {

class FakeCustomerNameStore final : public tolmira::CustomerNameStore {
 public:
  FakeCustomerNameStore(engine::Scheduler& scheduler, Journal journal)
      : load_(scheduler, journal, "store.load"), save_(scheduler, journal, "store.save") {}

  CallScript& loadScript() { return load_; }
  CallScript& saveScript() { return save_; }

  engine::Task<std::string> load() override {
    auto answering = load_.call();
    co_await std::move(answering);
    co_return std::string(stored);
  }
  engine::Task<void> save(std::string name) override {
    saved.push_back(name);
    return save_.call();
  }

  std::string stored;
  std::vector<std::string> saved;

 private:
  CallScript load_;
  CallScript save_;
};

}  // namespace fakes
