#include "app/services/customer_name_store/shared_preferences_customer_name_store.h"

#include <stdexcept>

namespace tolmira {

SharedPreferencesCustomerNameStore::SharedPreferencesCustomerNameStore(engine::Messenger::Endpoint& app)
    : preferences_(app) {}

// The store's calls own copies of what they need, so a load or save may
// outlive this object.
engine::Task<std::string> SharedPreferencesCustomerNameStore::load() {
  auto reading = preferences_.getString(std::string(kKey));
  const std::optional<std::string> stored = co_await std::move(reading);
  co_return normalizeCustomerName(stored.value_or(std::string()));
}

engine::Task<void> SharedPreferencesCustomerNameStore::save(std::string name) {
  std::string normalized = normalizeCustomerName(name);
  if (normalized.empty()) throw ArgumentError("Enter your name before starting support.");
  auto writing = preferences_.setString(std::string(kKey), std::move(normalized));
  const bool saved = co_await std::move(writing);
  if (!saved) throw std::runtime_error("the preferences store did not keep the customer name");
}

}  // namespace tolmira
