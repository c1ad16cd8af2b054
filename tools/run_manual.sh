#!/bin/sh
# Runs the programs that are built with the tests but are no tests: the
# benchmarks and the screenshot makers (tools/manual/).
#
#   tools/run_manual.sh [build-dir] [program [args...]]
#
# Without a program it lists them. Build dir defaults to build-test.
#   listing:      offline_listing_bench [entries]      event-loop gaps while the
#                                                      offline pages list a big folder
#   browser:      browser_files_bench [files] [runs]   page 12 listing 2,000 cloud files against
#                                                      curl, and its frame times while scrolling
#                                                      (tools/bench_browser_files.py runs it)
#   patients:     patients_list_bench [records] [runs] [keys]  page 2 against the home grid on
#                                                      5,000 records, and its search keystrokes
#                                                      (tools/bench_patients_list.py runs it)
#   dropdown:     disease_dropdown_bench [diseases] [runs]  the disease picker filtering
#                                                      10,000 diseases per keystroke
#                                                      (tools/bench_disease_dropdown.py runs it)
#   export:       category_export_bench DIR [records] [fields]  one category export of 20,000
#                                                      records x 30 fields, timed
#                                                      (tools/bench_category_export.py runs it)
#   copy:         offline_copy_bench SOURCE TARGET     one background copy of a folder, timed,
#                                                      with its longest UI gap
#                                                      (tools/bench_folder_copy.py runs it)
#   pdf:          pdf_page_bench make|first|open|flip FILE  the PDF page view on a long
#                                                      document (tools/bench_pdf_view.py)
#   walk:         page_walk [page]                     the main view opened on a page that no
#                                                      shell control leads to yet (2, 4, 5), in a
#                                                      window (QT_QPA_PLATFORM=xcb under a display)
#   screenshots:  offline_screenshots                  -> $VEXO_SCREENSHOT_DIR or ./offline-shots
#                 main_view_screenshots                -> $VEXO_HOME_SHOTS or ./home-shots
#                 account_screenshots                  -> $VEXO_SCREENSHOT_DIR (account screens, controls)
#                 browser_screenshots                  -> $VEXO_SCREENSHOT_DIR or ./browser-shots
#                 spreadsheet_images_screenshots       -> $VEXO_SCREENSHOT_DIR or ./image-cells-shots
#                 spreadsheet_screenshots              -> $VEXO_SCREENSHOT_DIR or ./spreadsheet-shots
#                 preview_text_screenshots             -> $VEXO_SCREENSHOT_DIR or ./preview-text-shots
#                 audio_recorder_screenshots           -> $VEXO_SCREENSHOT_DIR or ./recorder-shots
#                 pdf_view_screenshots                 -> $VEXO_SCREENSHOT_DIR or ./pdf-shots
#                                                      (Poppler's plug-in where it is built)
#                                                      (menus show only under a display: xcb)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-test}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
[ $# -gt 0 ] && shift
dir="$build/tools/manual"
if [ $# -eq 0 ]; then
  echo "programs in $dir:"
  ls "$dir" 2>/dev/null | grep -v -e '\.' -e '_autogen$' -e '^CMakeFiles$' || echo "  (none: build the tests first)"
  exit 0
fi
program=$1
shift
ninja -C "$build" "$program"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export QT_LOGGING_RULES=${QT_LOGGING_RULES:-qt.qpa.*=false}
export VEXO_SOURCE_DIR="$root"
export VEXO_BUNDLE_DIR="$build/bundle"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
# The local-network discovery never looks past this machine.
export VEXO_WIFI_SYNC_CANDIDATES=${VEXO_WIFI_SYNC_CANDIDATES:-127.0.0.1}
exec "$dir/$program" "$@"
