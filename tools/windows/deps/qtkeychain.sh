# QtKeychain for Qt 6 on the Windows credential store: secrets go through
# CredWrite/CredRead (the user's Credential Manager, tied to the Windows
# account); payloads above the store's blob limit are sealed with
# CryptProtectData first. No translations.
vexo_build_qtkeychain() {
  declare -F vexo_newer_debian_source >/dev/null || source "$(dirname "${BASH_SOURCE[0]}")/qcoro.sh"
  local src
  src=$(vexo_debian_source qtkeychain) || src=
  # Debian 12's QtKeychain (0.13) when the archive serves it, else Debian 13's
  # (0.15: same API, same CMake package and target names).
  [ -n "$src" ] || src=$(vexo_newer_debian_source qtkeychain 0.15.0-1)
  [ -n "$src" ] && [ -f "$src/CMakeLists.txt" ]
  # /utf-8 is an MSVC option; gcc reads its sources as UTF-8 already.
  sed -i 's|add_definitions( /utf-8 -DUNICODE )|add_definitions( -DUNICODE )|' "$src/qtkeychain/CMakeLists.txt"
  vexo_cmake "$src" "$VEXO_WIN_BUILD/qtkeychain" \
    -DBUILD_WITH_QT6=ON -DBUILD_SHARED_LIBS=ON -DBUILD_TRANSLATIONS=OFF \
    -DBUILD_TEST_APPLICATION=OFF -DUSE_CREDENTIAL_STORE=ON \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  test -f "$VEXO_WIN_PREFIX/lib/cmake/Qt6Keychain/Qt6KeychainConfig.cmake"
}
