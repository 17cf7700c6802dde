#pragma once
// Privacy: the grants System Settings keeps, the prompts apps raised, the
// rule that answers them, the process a prompt is charged to, and the
// notices apps delivered with the person's leave.
#include <string>
#include <vector>

namespace simmac {

// grant|revoke <Service> [client] [--unseen] [--copy <bundle.app>]
int grantCommand(std::vector<std::string>& args);
int revokeCommand(std::vector<std::string>& args);
// grants | prompts: the records and the prompts shown, one a line.
int grantsCommand(std::vector<std::string>& args);
int promptsCommand(std::vector<std::string>& args);
// tccutil reset <Service|All> [client]
int tccutilCommand(std::vector<std::string>& args);
// prompt-rule none|allow|deny
int promptRuleCommand(std::vector<std::string>& args);
// responsible <pid> <client|none>
int responsibleCommand(std::vector<std::string>& args);
// settings add <Service> <App.app>: the "+" under System Settings' list.
int settingsCommand(std::vector<std::string>& args);
// notices [answer … | add-error … | click <identifier> [<bundle>]]
int noticesCommand(std::vector<std::string>& args);

} // namespace simmac
