#pragma once
// `simmac loginitems …`: the login-item service's registrations and records,
// the person's switches in System Settings and how the service answers.
#include <string>
#include <vector>

namespace simmac {

int loginItemsCommand(std::vector<std::string>& args);
// `simmac login`: a person logs in again; enabled login items open.
int loginCommand(std::vector<std::string>& args);

} // namespace simmac
