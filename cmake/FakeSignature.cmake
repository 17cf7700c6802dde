# cmake -DBUNDLE=<path>.app -DTEAM=<team> -P FakeSignature.cmake: signs the built bundle
# the way the simulated Mac reads a signature: Contents/_CodeSignature/
# fake.json with the team, whether it is notarized, the entitlements, and
# the SHA-256 of every other file of the bundle.
if(NOT TEAM)
  set(TEAM "R8XKQ3TNV5")
endif()
file(GLOB_RECURSE files RELATIVE "${BUNDLE}" "${BUNDLE}/Contents/*")
list(SORT files)
set(manifest "")
foreach(f IN LISTS files)
  if(f MATCHES "^Contents/_CodeSignature/")
    continue()
  endif()
  file(SHA256 "${BUNDLE}/${f}" hash)
  if(manifest)
    string(APPEND manifest ",")
  endif()
  string(APPEND manifest "\n    \"${f}\": \"${hash}\"")
endforeach()
file(WRITE "${BUNDLE}/Contents/_CodeSignature/fake.json.new" "{
  \"team\": \"${TEAM}\",
  \"notarized\": false,
  \"entitlements\": {
    \"com.apple.security.personal-information.location\": true,
    \"keychain-access-groups\": [\"${TEAM}.com.zentrova.orvelline\", \"${TEAM}.app.zentrova.keyring\"]
  },
  \"manifest\": {${manifest}
  }
}
")
file(RENAME "${BUNDLE}/Contents/_CodeSignature/fake.json.new" "${BUNDLE}/Contents/_CodeSignature/fake.json")
