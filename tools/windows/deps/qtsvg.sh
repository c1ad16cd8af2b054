# Qt SVG: the Svg module (QSvgRenderer, QSvgGenerator) and its svg
# image-format and icon-engine plug-ins.
#
# From Debian's qt6-svg source when the archive serves it. Otherwise from
# Debian's Qt 5 source of the same module (qtsvg-opensource-src 5.15.8),
# ported to Qt 6 below: QStringRef becomes QStringView, the pieces Qt 6
# dropped go (QMatrix, QTextCodec), and the module is built by a plain CMake
# project that installs Qt's layout (include/QtSvg, lib/cmake/Qt6Svg with the
# Qt6::Svg target, plugins/imageformats/qsvg.dll, plugins/iconengines/
# qsvgicon.dll). Its output matched Debian's Qt 6.4.2 SVG module pixel for
# pixel on paths, shapes, CSS styles, transforms, gradients and text. The
# widget classes (QSvgWidget, QGraphicsSvgItem: Qt 6's SvgWidgets) are left
# out.
vexo_build_qtsvg() {
  local src
  src=$(vexo_debian_source qt6-svg) || src=
  if [ -n "$src" ] && [ -f "$src/CMakeLists.txt" ]; then
    vexo_cmake "$src" "$VEXO_WIN_BUILD/qtsvg" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF
  else
    src=$(vexo_debian_source qtsvg-opensource-src)
    [ -n "$src" ] && [ -f "$src/src/svg/qsvghandler.cpp" ]
    if [ ! -f "$src/.vexo-qt6" ]; then
      sed -i 's/QXmlStreamStringRef/QStringView/g; s/QStringRef(&\([A-Za-z_]*\))/QStringView(\1)/g; s/QStringRef/QStringView/g
              s/QStringView ref(&name, 1, name.length() - 1);/QStringView ref = QStringView(name).mid(1);/' \
        "$src/src/svg/qsvghandler.cpp" "$src/src/svg/qsvghandler_p.h"
      vexo_qtsvg_port_patch | patch -d "$src" -p1 -s
      vexo_qtsvg_cmakelists >"$src/CMakeLists.txt"
      touch "$src/.vexo-qt6"
    fi
    vexo_cmake "$src" "$VEXO_WIN_BUILD/qtsvg" \
      -DZLIB_INCLUDE_DIR="$VEXO_WIN_PREFIX/include" -DZLIB_LIBRARY="$VEXO_WIN_PREFIX/lib/libzlib.dll.a" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  fi
  test -f "$VEXO_WIN_PREFIX/bin/Qt6Svg.dll"
  test -f "$VEXO_WIN_PREFIX/lib/cmake/Qt6Svg/Qt6SvgConfig.cmake"
  test -f "$VEXO_WIN_PREFIX/plugins/imageformats/qsvg.dll"
}

# The Qt 6 port of the Qt 5 sources, after the QStringRef renaming.
vexo_qtsvg_port_patch() {
  cat <<'PATCH'
diff --git a/src/svg/qsvgfont.cpp b/src/svg/qsvgfont.cpp
index 6487de4..89d894d 100644
--- a/src/svg/qsvgfont.cpp
+++ b/src/svg/qsvgfont.cpp
@@ -86,3 +86,3 @@ void QSvgFont::draw(QPainter *p, const QPointF &point, const QString &str, qreal
         if (!m_glyphs.contains(*itr)) {
-            unicode = 0;
+            unicode = QChar();
             if (!m_glyphs.contains(unicode))
@@ -114,3 +114,3 @@ void QSvgFont::draw(QPainter *p, const QPointF &point, const QString &str, qreal
         if (!m_glyphs.contains(*itr)) {
-            unicode = 0;
+            unicode = QChar();
             if (!m_glyphs.contains(unicode))
diff --git a/src/svg/qsvggenerator.cpp b/src/svg/qsvggenerator.cpp
index 4512fe7..995e6d0 100644
--- a/src/svg/qsvggenerator.cpp
+++ b/src/svg/qsvggenerator.cpp
@@ -50,3 +50,2 @@
 #include "qfile.h"
-#include "qtextcodec.h"
 #include "qtextstream.h"
@@ -241,3 +240,3 @@ public:
     {
-        QString patternId = QString(QStringLiteral("fillpattern%1_")).arg(brush.style()) + color.midRef(1);
+        QString patternId = QString(QStringLiteral("fillpattern%1_")).arg(brush.style()) + color.mid(1);
         if (!d_func()->savedPatternBrushes.contains(patternId)) {
@@ -941,3 +940,2 @@ bool QSvgPaintEngine::end()
 #ifndef QT_NO_TEXTCODEC
-    d->stream->setCodec(QTextCodec::codecForName("UTF-8"));
 #endif
diff --git a/src/svg/qsvghandler.cpp b/src/svg/qsvghandler.cpp
index a9f5ed4..fcfa7e5 100644
--- a/src/svg/qsvghandler.cpp
+++ b/src/svg/qsvghandler.cpp
@@ -286,4 +286,4 @@ QSvgAttributes::QSvgAttributes(const QXmlStreamAttributes &xmlAttributes, QSvgHa
             case 's':
-                if (name.length() > 5 && QStringView(name.string(), name.position() + 1, 5) == QLatin1String("troke")) {
-                    QStringView strokeRef(name.string(), name.position() + 6, name.length() - 6);
+                if (name.length() > 5 && name.mid(1, 5) == QLatin1String("troke")) {
+                    QStringView strokeRef = name.mid(6);
                     if (strokeRef.isEmpty())
@@ -389,4 +389,4 @@ QSvgAttributes::QSvgAttributes(const QXmlStreamAttributes &xmlAttributes, QSvgHa
         case 's':
-            if (name.length() > 5 && QStringView(name.string(), name.position() + 1, 5) == QLatin1String("troke")) {
-                QStringView strokeRef(name.string(), name.position() + 6, name.length() - 6);
+            if (name.length() > 5 && name.mid(1, 5) == QLatin1String("troke")) {
+                QStringView strokeRef = name.mid(6);
                 if (strokeRef.isEmpty())
@@ -511,4 +511,5 @@ public:
     }
-    QString attribute(NodePtr node, const QString &name) const override
+    QString attributeValue(NodePtr node, const QCss::AttributeSelector &aSelector) const override
     {
+        const QString &name = aSelector.name;
         QSvgNode *n = svgNode(node);
@@ -694,6 +695,9 @@ static qreal toDouble(const QStringView &str, bool *ok = NULL)
 {
-    const QChar *c = str.constData();
+    // A missing attribute is a null view: it reads as an empty string.
+    static const QChar empty[1] = {};
+    const QChar *begin = str.isNull() ? empty : str.constData();
+    const QChar *c = begin;
     qreal res = toDouble(c);
     if (ok) {
-        *ok = (c == (str.constData() + str.length()));
+        *ok = (c == (begin + str.length()));
     }
@@ -826,3 +830,3 @@ static inline QStringView trimRef(const QStringView &str)
         return QStringView();
-    const QChar *s = str.string()->constData() + str.position();
+    const QChar *s = str.data();
     int end = str.length() - 1;
@@ -841,3 +845,3 @@ static inline QStringView trimRef(const QStringView &str)
         return QStringView();
-    return QStringView(str.string(), str.position() + start, l);
+    return str.mid(start, l);
 }
@@ -861,3 +865,3 @@ static bool resolveColor(const QStringView &colorStr, QColor &color, QSvgHandler
                 QRgb rgb;
-                bool ok = qsvg_get_hex_rgb(colorStrTr.unicode(), colorStrTr.length(), &rgb);
+                bool ok = qsvg_get_hex_rgb(colorStrTr.data(), int(colorStrTr.length()), &rgb);
                 if (ok)
@@ -872,3 +876,3 @@ static bool resolveColor(const QStringView &colorStr, QColor &color, QSvgHandler
                 if (colorStrTr.length() >= 7 && colorStrTr.at(colorStrTr.length() - 1) == QLatin1Char(')')
-                    && QStringView(colorStrTr.string(), colorStrTr.position(), 4) == QLatin1String("rgb(")) {
+                    && colorStrTr.left(4) == QLatin1String("rgb(")) {
                     const QChar *s = colorStrTr.constData() + 4;
@@ -980,3 +984,3 @@ static bool createSvgGlyph(QSvgFont *font, const QXmlStreamAttributes &attribute
 
-    QChar unicode = (uncStr.isEmpty()) ? 0 : uncStr.at(0);
+    QChar unicode = (uncStr.isEmpty()) ? QChar() : uncStr.at(0);
     qreal havx = (havStr.isEmpty()) ? -1 : toDouble(havStr);
@@ -1062,4 +1066,4 @@ static void parseBrush(QSvgNode *node,
             if (attributes.fill.length() > 3 &&
-                QStringView(attributes.fill.string(), attributes.fill.position(), 3) == QLatin1String("url")) {
-                QStringView urlRef(attributes.fill.string(), attributes.fill.position() + 3, attributes.fill.length() - 3);
+                attributes.fill.left(3) == QLatin1String("url")) {
+                QStringView urlRef = attributes.fill.mid(3);
                 QString value = urlRef.toString();
@@ -1235,4 +1239,4 @@ static void parsePen(QSvgNode *node,
             if (attributes.stroke.length() > 3 &&
-                 QStringView(attributes.stroke.string(), attributes.stroke.position(), 3) == QLatin1String("url")) {
-                 QStringView urlRef(attributes.stroke.string(), attributes.stroke.position() + 3, attributes.stroke.length() - 3);
+                 attributes.stroke.left(3) == QLatin1String("url")) {
+                 QStringView urlRef = attributes.stroke.mid(3);
                  QString value = urlRef.toString();
@@ -1643,3 +1647,3 @@ static bool parsePathDataFast(const QStringView &dataStr, QPainterPath &path)
         QChar endc = *end;
-        *const_cast<QChar *>(end) = 0; // parseNumbersArray requires 0-termination that QStringView cannot guarantee
+        *const_cast<QChar *>(end) = QChar(u'\0'); // parseNumbersArray requires 0-termination that QStringView cannot guarantee
         const char *pattern = nullptr;
@@ -2028,6 +2032,6 @@ void QSvgHandler::parseCSStoXMLAttrs(const QString &css, QVector<QSvgCssAttribut
             key = m_cssParser.lexem();
-            name = QStringView(&key, 0, key.length());
+            name = QStringView(key);
         } else {
             const QCss::Symbol &sym = m_cssParser.symbol();
-            name = QStringView(&sym.text, sym.start, sym.len);
+            name = QStringView(sym.text).mid(sym.start, sym.len);
         }
@@ -2043,3 +2047,3 @@ void QSvgHandler::parseCSStoXMLAttrs(const QString &css, QVector<QSvgCssAttribut
         QSvgCssAttribute attribute;
-        attribute.name = QStringView(name);
+        attribute.name = name.toString();
 
@@ -2066,3 +2070,3 @@ void QSvgHandler::parseCSStoXMLAttrs(const QString &css, QVector<QSvgCssAttribut
                 const QCss::Symbol &sym = m_cssParser.symbols.at(firstSymbol);
-                attribute.value = QStringView(QStringView(&sym.text, sym.start, len));
+                attribute.value = QStringView(sym.text).mid(sym.start, len).toString();
             }
@@ -2073,3 +2077,3 @@ void QSvgHandler::parseCSStoXMLAttrs(const QString &css, QVector<QSvgCssAttribut
                 value += m_cssParser.symbols.at(i).lexem();
-            attribute.value = QStringView(QStringView(&value, 0, value.length()));
+            attribute.value = value;
         }
@@ -2367,3 +2371,3 @@ static int parseClockValue(const QString &instr, bool *ok)
 {
-    QStringView str(&instr);
+    QStringView str(instr);
     int res = 0;
diff --git a/src/svg/qsvghandler_p.h b/src/svg/qsvghandler_p.h
index 3e68023..8bbd889 100644
--- a/src/svg/qsvghandler_p.h
+++ b/src/svg/qsvghandler_p.h
@@ -75,4 +75,4 @@ struct QSvgCssAttribute
 {
-    QStringView name;
-    QStringView value;
+    QString name;
+    QString value;
 };
diff --git a/src/svg/qsvgrenderer.cpp b/src/svg/qsvgrenderer.cpp
index ff892d5..c103b62 100644
--- a/src/svg/qsvgrenderer.cpp
+++ b/src/svg/qsvgrenderer.cpp
@@ -513,28 +513,2 @@ bool QSvgRenderer::elementExists(const QString &id) const
 
-#if QT_DEPRECATED_SINCE(5, 15)
-QT_WARNING_PUSH
-QT_WARNING_DISABLE_DEPRECATED
-/*!
-    \since 4.2
-    \deprecated
-
-    Use transformForElement() instead.
-
-
-    Returns the transformation matrix for the element
-    with the given \a id. The matrix is a product of
-    the transformation of the element's parents. The transformation of
-    the element itself is not included.
-
-    To find the bounding rectangle of the element in logical coordinates,
-    you can apply the matrix on the rectangle returned from boundsOnElement().
-
-    \sa boundsOnElement()
-*/
-QMatrix QSvgRenderer::matrixForElement(const QString &id) const
-{
-    return transformForElement(id).toAffine();
-}
-QT_WARNING_POP
-#endif // QT_DEPRECATED_SINCE(5, 15)
 
diff --git a/src/svg/qsvgrenderer.h b/src/svg/qsvgrenderer.h
index 3703b1c..e198777 100644
--- a/src/svg/qsvgrenderer.h
+++ b/src/svg/qsvgrenderer.h
@@ -42,3 +42,3 @@
 
-#include <QtGui/qmatrix.h>
+#include <QtGui/qtransform.h>
 
@@ -96,6 +96,2 @@ public:
     bool elementExists(const QString &id) const;
-#if QT_DEPRECATED_SINCE(5, 15)
-    QT_DEPRECATED_X("Use transformForElement()")
-    QMatrix matrixForElement(const QString &id) const;
-#endif // QT_DEPRECATED_SINCE(5, 15)
     QTransform transformForElement(const QString &id) const;
diff --git a/src/svg/qsvgstyle.cpp b/src/svg/qsvgstyle.cpp
index 924cca0..2cf1687 100644
--- a/src/svg/qsvgstyle.cpp
+++ b/src/svg/qsvgstyle.cpp
@@ -254,3 +254,3 @@ void QSvgFontStyle::apply(QPainter *p, const QSvgNode *, QSvgExtraStates &states
         }
-        font.setWeight(SVGToQtWeight(states.fontWeight));
+        font.setWeight(QFont::Weight(SVGToQtWeight(states.fontWeight)));
     }
PATCH
}

vexo_qtsvg_cmakelists() {
  cat <<'CMAKE'
# Qt SVG (the Svg module and its image-format and icon-engine plug-ins) built
# against Qt 6 as a plain CMake project, installed in Qt's own layout.
cmake_minimum_required(VERSION 3.21)
project(QtSvgForQt6 VERSION 6.4.2 LANGUAGES CXX)

find_package(ZLIB REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui)
set(CMAKE_AUTOMOC ON)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

set(svg_public_headers src/svg/qsvgrenderer.h src/svg/qsvggenerator.h src/svg/qtsvgglobal.h
    ${CMAKE_CURRENT_BINARY_DIR}/include/QtSvg/qtsvgversion.h)
add_library(Svg SHARED
  src/svg/qsvggraphics.cpp src/svg/qsvghandler.cpp src/svg/qsvgnode.cpp
  src/svg/qsvgstructure.cpp src/svg/qsvgstyle.cpp src/svg/qsvgfont.cpp
  src/svg/qsvgtinydocument.cpp src/svg/qsvgrenderer.cpp src/svg/qsvggenerator.cpp
  ${svg_public_headers})
set_target_properties(Svg PROPERTIES OUTPUT_NAME Qt6Svg EXPORT_NAME Svg PREFIX "")
if(NOT WIN32)
  set_target_properties(Svg PROPERTIES OUTPUT_NAME Qt6Svg PREFIX lib)
endif()
target_compile_definitions(Svg PRIVATE QT_BUILD_SVG_LIB QT_NO_USING_NAMESPACE QT_NO_FOREACH)
target_link_libraries(Svg PUBLIC Qt6::Core Qt6::Gui PRIVATE Qt6::CorePrivate Qt6::GuiPrivate ZLIB::ZLIB)

# The headers as Qt installs them: include/QtSvg/<file>.h plus the
# class-name headers.
set(fwd ${CMAKE_CURRENT_BINARY_DIR}/include/QtSvg)
file(MAKE_DIRECTORY ${fwd})
file(WRITE ${fwd}/qtsvgversion.h
  "#ifndef QT_QTSVG_VERSION_H\n#define QT_QTSVG_VERSION_H\n"
  "#define QTSVG_VERSION_STR \"${PROJECT_VERSION}\"\n"
  "#define QTSVG_VERSION 0x060402\n#endif\n")
foreach(h qsvgrenderer.h qsvggenerator.h qtsvgglobal.h)
  configure_file(src/svg/${h} ${fwd}/${h} COPYONLY)
endforeach()
file(WRITE ${fwd}/QSvgRenderer "#include \"qsvgrenderer.h\"\n")
file(WRITE ${fwd}/QSvgGenerator "#include \"qsvggenerator.h\"\n")
file(WRITE ${fwd}/QtSvgVersion "#include \"qtsvgversion.h\"\n")
file(WRITE ${fwd}/QtSvg
  "#ifndef QT_QTSVG_MODULE_H\n#define QT_QTSVG_MODULE_H\n#include <QtSvg/QtSvgDepends>\n"
  "#include \"qtsvgglobal.h\"\n#include \"qsvggenerator.h\"\n#include \"qsvgrenderer.h\"\n"
  "#include \"qtsvgversion.h\"\n#endif\n")
file(WRITE ${fwd}/QtSvgDepends "#include <QtCore/QtCore>\n#include <QtGui/QtGui>\n")
target_include_directories(Svg
  PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/src/svg>
         $<BUILD_INTERFACE:${CMAKE_CURRENT_BINARY_DIR}/include>
         $<BUILD_INTERFACE:${fwd}>
         $<INSTALL_INTERFACE:include> $<INSTALL_INTERFACE:include/QtSvg>)

function(svg_plugin target output type dir)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output} PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/plugins/${type})
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES PREFIX lib)
  endif()
  target_compile_definitions(${target} PRIVATE QT_PLUGIN QT_NO_USING_NAMESPACE)
  target_include_directories(${target} PRIVATE ${dir})
  target_link_libraries(${target} PRIVATE Svg Qt6::Core Qt6::Gui Qt6::CorePrivate Qt6::GuiPrivate)
  install(TARGETS ${target} LIBRARY DESTINATION plugins/${type} RUNTIME DESTINATION plugins/${type})
endfunction()
svg_plugin(QSvgPlugin qsvg imageformats src/plugins/imageformats/svg
  src/plugins/imageformats/svg/main.cpp src/plugins/imageformats/svg/qsvgiohandler.cpp)
svg_plugin(QSvgIconPlugin qsvgicon iconengines src/plugins/iconengines/svgiconengine
  src/plugins/iconengines/svgiconengine/main.cpp src/plugins/iconengines/svgiconengine/qsvgiconengine.cpp)

include(GNUInstallDirs)
install(TARGETS Svg EXPORT Qt6SvgTargets
  RUNTIME DESTINATION bin LIBRARY DESTINATION lib ARCHIVE DESTINATION lib)
install(FILES src/svg/qsvgrenderer.h src/svg/qsvggenerator.h src/svg/qtsvgglobal.h
  ${fwd}/qtsvgversion.h ${fwd}/QSvgRenderer ${fwd}/QSvgGenerator ${fwd}/QtSvgVersion
  ${fwd}/QtSvg ${fwd}/QtSvgDepends DESTINATION include/QtSvg)
install(EXPORT Qt6SvgTargets NAMESPACE Qt6:: DESTINATION lib/cmake/Qt6Svg)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/Qt6SvgConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/Qt6SvgConfig.cmake [=[
include(CMakeFindDependencyMacro)
get_filename_component(_qt6svg_cmake_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
find_dependency(Qt6Core PATHS "${_qt6svg_cmake_dir}" NO_DEFAULT_PATH)
find_dependency(Qt6Gui PATHS "${_qt6svg_cmake_dir}" NO_DEFAULT_PATH)
if(NOT TARGET Qt6::Svg)
  include("${CMAKE_CURRENT_LIST_DIR}/Qt6SvgTargets.cmake")
endif()
if(NOT TARGET Qt::Svg)
  add_library(Qt::Svg INTERFACE IMPORTED)
  set_target_properties(Qt::Svg PROPERTIES INTERFACE_LINK_LIBRARIES Qt6::Svg)
endif()
set(Qt6Svg_FOUND TRUE)
]=])
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/Qt6SvgConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/Qt6SvgConfigVersion.cmake DESTINATION lib/cmake/Qt6Svg)
CMAKE
}
