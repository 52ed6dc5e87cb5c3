#pragma once

#include "app/services/customer_name_store/customer_name_store.h"
#include "engine/plugins/preferences_store.h"

namespace tolmira {

// The customer name in the toolkit's key-value preferences store, as one
// string entry.
class SharedPreferencesCustomerNameStore final : public CustomerNameStore {
 public:
  static constexpr const char* kKey = "tolmira.support.customerName";

  explicit SharedPreferencesCustomerNameStore(engine::Messenger::Endpoint& app);

  engine::Task<std::string> load() override;
  engine::Task<void> save(std::string name) override;

 private:
  engine::plugins::PreferencesStore preferences_;
};

}  // namespace tolmira
