// Registration entries of the twelve native plug-ins, in the order in which
// the host registers them. Each takes the registrar that the engine gives for
// the plug-in's registrar name (the plug-in's class name, e.g.
// "FileDialogsPlugin").
#ifndef VEXO_PLUGINS_REGISTRANTS_H_
#define VEXO_PLUGINS_REGISTRANTS_H_

#include <ui_engine/ui_engine.h>

#if defined(_WIN32)
#if defined(VEXO_PLUGIN_IMPLEMENTATION)
#define VEXO_PLUGIN_EXPORT __declspec(dllexport)
#else
#define VEXO_PLUGIN_EXPORT __declspec(dllimport)
#endif
// The cloud plug-ins are compiled into the program, which exports their entries.
#define VEXO_PROGRAM_PLUGIN_EXPORT __declspec(dllexport)
#else
#define VEXO_PLUGIN_EXPORT __attribute__((visibility("default")))
#define VEXO_PROGRAM_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#if defined(__cplusplus)
extern "C" {
#endif

VEXO_PLUGIN_EXPORT void NetworkStatusPluginRegisterWithRegistrar(
    UiPluginRegistrarRef registrar);  // 1
VEXO_PLUGIN_EXPORT void FileDialogsPluginRegisterWithRegistrar(
    UiPluginRegistrarRef registrar);  // 2
VEXO_PROGRAM_PLUGIN_EXPORT void CloudAuthPluginRegisterWithRegistrar(
    UiPluginRegistrarRef registrar);  // 3
VEXO_PROGRAM_PLUGIN_EXPORT void CloudCorePluginRegisterWithRegistrar(
    UiPluginRegistrarRef registrar);  // 4
VEXO_PROGRAM_PLUGIN_EXPORT void CloudStoragePluginRegisterWithRegistrar(
    UiPluginRegistrarRef registrar);  // 5
VEXO_PLUGIN_EXPORT void SecretStorePluginRegisterWithRegistrar(
    UiPluginRegistrarRef registrar);                                                           // 6
VEXO_PLUGIN_EXPORT void PdfRenderPluginRegisterWithRegistrar(UiPluginRegistrarRef registrar);  // 7
VEXO_PLUGIN_EXPORT void PermissionsPluginRegisterWithRegistrar(
    UiPluginRegistrarRef registrar);  // 8
VEXO_PLUGIN_EXPORT void AudioRecorderPluginRegisterWithRegistrar(
    UiPluginRegistrarRef registrar);                                                       // 9
VEXO_PLUGIN_EXPORT void SharePluginRegisterWithRegistrar(UiPluginRegistrarRef registrar);  // 10
VEXO_PLUGIN_EXPORT void SqliteLibraryPluginRegisterWithRegistrar(
    UiPluginRegistrarRef registrar);  // 11
VEXO_PLUGIN_EXPORT void BrowserLaunchPluginRegisterWithRegistrar(
    UiPluginRegistrarRef registrar);  // 12

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // VEXO_PLUGINS_REGISTRANTS_H_
