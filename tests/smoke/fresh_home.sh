# Sourced by the smoke test and by bench/idle_program.sh: a fresh home folder
# for the real program, in which the agreement was accepted earlier and no
# version check runs, so that the main window comes up at once.
#   velk_fresh_home DIR   exports HOME and the XDG folders below DIR, unsets
#                         the proxy variables and writes the settings file;
#                         sets `configs` to the settings folder.
velk_fresh_home() {
  export HOME="$1" XDG_DATA_HOME="$1/.local/share" XDG_CONFIG_HOME="$1/.config"
  unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
  configs="$XDG_DATA_HOME/Velkorant/configs"
  mkdir -p "$configs" && chmod 700 "$XDG_DATA_HOME/Velkorant" "$configs" || return 1
  cat > "$configs/reader-configs.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<root>
  <ui-status>
    <agree>true</agree>
    <checkversion-startup>false</checkversion-startup>
    <updated-tip>false</updated-tip>
  </ui-status>
</root>
XML
}
