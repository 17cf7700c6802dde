#pragma once
// The account kit: configuration, the sign-in store (three keychain items
// under the app's account service), the token's claims, the ledger of
// sign-in attempts, token renewal and the shared keyring hand-off. Every
// keychain call asks the kit's gate first (ZentrovaAccountGate). Completions
// and the change notice arrive on the main queue. Tokens never reach a log
// line, a status text or a message.
//
// The claims are read without checking the token's signature: they serve
// local expiry, renewal age and display only, never access.
//
// One include for every part of the kit, each in the header named for its
// source.
#include "Orvelline/account/ZentrovaStore.hpp"
#include "Orvelline/account/ZentrovaBrowser.hpp"
#include "Orvelline/account/ZentrovaPasskey.hpp"
#include "Orvelline/account/ZentrovaLoopback.hpp"
#include "Orvelline/account/ZentrovaDeviceCode.hpp"
#include "Orvelline/account/ZentrovaRenew.hpp"
#include "Orvelline/account/ZentrovaKeyring.hpp"
