# cmake -DBUNDLE=<path>.app -P FakeSignature.cmake: signs the built bundle
# the way the simulated Mac reads a signature: Contents/_CodeSignature/
# fake.json with the team, whether it is notarized, the entitlements, and
# the SHA-256 of every other file of the bundle.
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
  \"team\": \"R8XKQ3TNV5\",
  \"notarized\": false,
  \"entitlements\": {
    \"com.apple.security.personal-information.location\": true,
    \"keychain-access-groups\": [\"R8XKQ3TNV5.com.zentrova.orvelline\", \"R8XKQ3TNV5.app.zentrova.keyring\"]
  },
  \"manifest\": {${manifest}
  }
}
")
file(RENAME "${BUNDLE}/Contents/_CodeSignature/fake.json.new" "${BUNDLE}/Contents/_CodeSignature/fake.json")
