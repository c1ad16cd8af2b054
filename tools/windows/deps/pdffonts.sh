# The PDF renderer's substitutes for the 14 standard PDF fonts, which PDFs
# name without embedding them (most generated reports do): URW's base 35
# fonts from Debian's source package, metric-compatible with Helvetica,
# Times, Courier, Symbol and Zapf Dingbats, in their TrueType form (the
# form Poppler takes Windows' own fonts in). Laid out with their licence
# (AGPL 3 with the font exception) in share/pdf_fonts, which the package's
# data/pdf_fonts is copied from. The names are the ones the renderer's table
# (plugins/pdf_render/pdf_document_poppler.cpp) looks for.
vexo_pdffonts_files=(
  NimbusSans-Regular NimbusSans-Bold NimbusSans-Italic NimbusSans-BoldItalic
  NimbusRoman-Regular NimbusRoman-Bold NimbusRoman-Italic NimbusRoman-BoldItalic
  NimbusMonoPS-Regular NimbusMonoPS-Bold NimbusMonoPS-Italic NimbusMonoPS-BoldItalic
  StandardSymbolsPS D050000L
)

vexo_build_pdffonts() {
  local src out=$VEXO_WIN_PREFIX/share/pdf_fonts name
  src=$(vexo_debian_source fonts-urw-base35)
  [ -n "$src" ] && [ -d "$src/fonts" ]
  rm -rf "$out" && mkdir -p "$out"
  for name in "${vexo_pdffonts_files[@]}"; do
    cp "$src/fonts/$name.ttf" "$out/"
  done
  cp "$src/COPYING" "$out/COPYING"
  cp "$src/LICENSE" "$out/LICENSE"
  vexo_check_pdffonts
}

vexo_check_pdffonts() {
  local name
  for name in "${vexo_pdffonts_files[@]}"; do
    [ -s "$VEXO_WIN_PREFIX/share/pdf_fonts/$name.ttf" ] || return 1
  done
  [ -s "$VEXO_WIN_PREFIX/share/pdf_fonts/COPYING" ]
}
