// C interface of the UI engine.
//
// A host program describes the application project, creates an engine and a
// view controller for it, registers its plug-ins and hands the engine the
// messages of its top-level window. Plug-ins talk to the application only
// through the messenger's named channels.
#ifndef UI_ENGINE_UI_ENGINE_H_
#define UI_ENGINE_UI_ENGINE_H_

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#include <wchar.h>
#if defined(UI_ENGINE_IMPLEMENTATION)
#define UI_ENGINE_EXPORT __declspec(dllexport)
#else
#define UI_ENGINE_EXPORT __declspec(dllimport)
#endif
typedef wchar_t UiPathChar;
#else
#define UI_ENGINE_EXPORT __attribute__((visibility("default")))
typedef char UiPathChar;
#endif

#if defined(__cplusplus)
extern "C" {
#endif

typedef struct UiEngine_* UiEngineRef;
typedef struct UiViewController_* UiViewControllerRef;
typedef struct UiView_* UiViewRef;
typedef struct UiMessenger_* UiMessengerRef;
typedef struct UiPluginRegistrar_* UiPluginRegistrarRef;
typedef struct UiTextureRegistrar_* UiTextureRegistrarRef;

// A native window: HWND on Windows, the engine's widget elsewhere.
typedef void* UiNativeWindow;
// A native monitor: HMONITOR on Windows, a screen elsewhere (null: primary).
typedef void* UiNativeMonitor;

// What an engine is started from. Relative paths resolve against the folder
// of the running program, never against the working directory.
typedef struct {
  size_t struct_size;  // sizeof(UiEngineProject)
  const UiPathChar* assets_path;
  const UiPathChar* icu_data_path;
  const UiPathChar* app_library_path;
  // Entry point in the app library; null or empty: the default entry.
  const char* entrypoint;
  int entrypoint_argc;
  const char** entrypoint_argv;
  int gpu_preference;    // 0: no preference
  int ui_thread_policy;  // 0: the engine's default
} UiEngineProject;

// Name of the app library's default entry: `void ui_app_main(void)`.
#define UI_APP_DEFAULT_ENTRYPOINT "ui_app_main"

typedef void (*UiNextFrameCallback)(void* user_data);

// ---- Engine -------------------------------------------------------------
UI_ENGINE_EXPORT UiEngineRef UiEngineCreate(const UiEngineProject* project);
UI_ENGINE_EXPORT bool UiEngineDestroy(UiEngineRef engine);
// Null while the engine is not running.
UI_ENGINE_EXPORT UiPluginRegistrarRef UiEngineGetPluginRegistrar(UiEngineRef engine,
                                                                 const char* registrar_name);
// Called once, after the engine has drawn its next frame.
UI_ENGINE_EXPORT void UiEngineSetNextFrameCallback(UiEngineRef engine, UiNextFrameCallback callback,
                                                   void* user_data);
UI_ENGINE_EXPORT void UiEngineReloadSystemFonts(UiEngineRef engine);
UI_ENGINE_EXPORT UiMessengerRef UiEngineGetMessenger(UiEngineRef engine);

// ---- View controller ----------------------------------------------------
// Takes over the engine, starts it and loads the app library. Null on failure
// (the engine is then destroyed).
UI_ENGINE_EXPORT UiViewControllerRef UiViewControllerCreate(int width, int height,
                                                            UiEngineRef engine);
UI_ENGINE_EXPORT void UiViewControllerDestroy(UiViewControllerRef controller);
UI_ENGINE_EXPORT UiEngineRef UiViewControllerGetEngine(UiViewControllerRef controller);
UI_ENGINE_EXPORT UiViewRef UiViewControllerGetView(UiViewControllerRef controller);
// Offers a message of the top-level window. Returns true when the engine
// handled it; *result then holds the value to return from the procedure.
UI_ENGINE_EXPORT bool UiViewControllerHandleTopLevelWindowProc(UiViewControllerRef controller,
                                                               UiNativeWindow window,
                                                               unsigned int message,
                                                               uintptr_t wparam, intptr_t lparam,
                                                               intptr_t* result);
UI_ENGINE_EXPORT void UiViewControllerForceRedraw(UiViewControllerRef controller);

// ---- View ---------------------------------------------------------------
UI_ENGINE_EXPORT UiNativeWindow UiViewGetNativeWindow(UiViewRef view);

// ---- Process-wide -------------------------------------------------------
// Dots per inch of a monitor; 96 is 100 %.
UI_ENGINE_EXPORT unsigned int UiGetDpiForMonitor(UiNativeMonitor monitor);
// Re-binds the engine's standard output and error after a console appeared.
UI_ENGINE_EXPORT void UiResyncOutputStreams(void);

// ---- Messenger ------------------------------------------------------------
typedef struct UiMessengerResponseHandle_ UiMessengerResponseHandle;

typedef struct {
  size_t struct_size;
  const char* channel;
  const uint8_t* message;
  size_t message_size;
  // Pass to UiMessengerSendResponse exactly once; null for one-way messages.
  const UiMessengerResponseHandle* response_handle;
} UiMessengerMessage;

typedef void (*UiMessageCallback)(UiMessengerRef messenger, const UiMessengerMessage* message,
                                  void* user_data);
typedef void (*UiBinaryReply)(const uint8_t* reply, size_t reply_size, void* user_data);

// Sends to the application's handler of the channel.
UI_ENGINE_EXPORT bool UiMessengerSend(UiMessengerRef messenger, const char* channel,
                                      const uint8_t* message, size_t message_size);
UI_ENGINE_EXPORT bool UiMessengerSendWithReply(UiMessengerRef messenger, const char* channel,
                                               const uint8_t* message, size_t message_size,
                                               UiBinaryReply reply, void* user_data);
// May be called from any thread; the reply is delivered on the UI thread.
UI_ENGINE_EXPORT void UiMessengerSendResponse(UiMessengerRef messenger,
                                              const UiMessengerResponseHandle* handle,
                                              const uint8_t* data, size_t data_length);
// Memory for the response to `handle`: `size` bytes that the plug-in writes
// its whole response into and then sends with UiMessengerSendResponse (this
// memory and this size), which hands it to the application as it lies
// instead of copying it. The memory of large responses the application has
// let go of is used again, so a plug-in that answers with large messages (a
// page's pixels) does not have fresh memory mapped in for each. Null when
// none can be had: the response is then sent as usual. May be called from
// any thread, before the response is sent; a second call replaces the first
// memory.
UI_ENGINE_EXPORT uint8_t* UiMessengerResponseBuffer(UiMessengerRef messenger,
                                                    const UiMessengerResponseHandle* handle,
                                                    size_t size);
// Handles the application's messages on the channel; a null callback removes it.
UI_ENGINE_EXPORT void UiMessengerSetCallback(UiMessengerRef messenger, const char* channel,
                                             UiMessageCallback callback, void* user_data);
UI_ENGINE_EXPORT UiMessengerRef UiMessengerAddRef(UiMessengerRef messenger);
UI_ENGINE_EXPORT void UiMessengerRelease(UiMessengerRef messenger);
// False once the engine that owns the messenger is gone.
UI_ENGINE_EXPORT bool UiMessengerIsAvailable(UiMessengerRef messenger);
UI_ENGINE_EXPORT UiMessengerRef UiMessengerLock(UiMessengerRef messenger);
UI_ENGINE_EXPORT void UiMessengerUnlock(UiMessengerRef messenger);

// ---- Plug-in registrar ----------------------------------------------------
typedef void (*UiPluginRegistrarDestructionCallback)(UiPluginRegistrarRef registrar);

UI_ENGINE_EXPORT UiMessengerRef UiPluginRegistrarGetMessenger(UiPluginRegistrarRef registrar);
UI_ENGINE_EXPORT UiViewRef UiPluginRegistrarGetView(UiPluginRegistrarRef registrar);
UI_ENGINE_EXPORT void UiPluginRegistrarSetDestructionHandler(
    UiPluginRegistrarRef registrar, UiPluginRegistrarDestructionCallback callback);
UI_ENGINE_EXPORT UiTextureRegistrarRef
UiPluginRegistrarGetTextureRegistrar(UiPluginRegistrarRef registrar);

// ---- Texture registrar ------------------------------------------------------
typedef struct {
  const uint8_t* buffer;  // RGBA, 8 bits a channel
  size_t width;
  size_t height;
} UiPixelBuffer;

typedef const UiPixelBuffer* (*UiPixelBufferCallback)(size_t width, size_t height, void* user_data);

typedef struct {
  size_t struct_size;
  UiPixelBufferCallback copy_pixel_buffer;
  void* user_data;
} UiTextureInfo;

typedef void (*UiTextureUnregisteredCallback)(void* user_data);

// Returns the texture id, or -1.
UI_ENGINE_EXPORT int64_t UiTextureRegistrarRegisterExternalTexture(UiTextureRegistrarRef registrar,
                                                                   const UiTextureInfo* info);
UI_ENGINE_EXPORT void UiTextureRegistrarUnregisterExternalTexture(
    UiTextureRegistrarRef registrar, int64_t texture_id, UiTextureUnregisteredCallback callback,
    void* user_data);
UI_ENGINE_EXPORT bool UiTextureRegistrarMarkExternalTextureFrameAvailable(
    UiTextureRegistrarRef registrar, int64_t texture_id);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // UI_ENGINE_UI_ENGINE_H_
