/*
 * Shows web pages inside a JUCE component on Linux through WebKitGTK, which is loaded at run time.
 * isAvailable() has to answer true before a view is built, because the GTK and WebKit calls below
 * go through a table of pointers that stay null until the load. Pages come from the view's own URL
 * scheme, answered by options.fetchResource, and navigation elsewhere is refused except to two
 * blank addresses. A call to a bound function travels from the page as a JSON message, and the
 * answer goes back as script. One timer, shared by the views, runs GTK's events on the message
 * thread.
 */
#include "scripting/view/webview/GtkWebView.h"

#include "scripting/view/webview/WebViewBridgeMessage.h"
#include "toolkit/LazyLibrary.h"

#include <juce_gui_extra/juce_gui_extra.h>

// GTK pulls in Xlib, whose macros clash with JUCE names: this file compiles on its own.
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#ifndef MIVO_WEBKITGTK_LIBRARY
// A build can define the macro itself to load another file. The pointer types come from the
// headers included above, so the library named here has to match them.
#define MIVO_WEBKITGTK_LIBRARY "libwebkit2gtk-4.0.so.37"
#endif

namespace mivo
{
namespace
{
// Every function of WebKitGTK and of what it brings (GTK, GLib, libsoup, JavaScriptCore) that this
// file calls, the header macros' own calls included. The engine links none of them: the library
// and its 150 dependencies cost a host about 80 ms and 45 MB, so they are loaded when the first
// web view is asked for.
#define MIVO_WEBKITGTK_FUNCTIONS(X) \
    X(g_bytes_new) \
    X(g_bytes_unref) \
    X(g_cancellable_cancel) \
    X(g_cancellable_new) \
    X(g_error_free) \
    X(g_error_matches) \
    X(g_free) \
    X(g_io_error_quark) \
    X(g_main_context_iteration) \
    X(g_memory_input_stream_new_from_bytes) \
    X(g_object_new) \
    X(g_object_unref) \
    X(g_signal_connect_data) \
    X(g_signal_handlers_disconnect_matched) \
    X(g_type_check_instance_cast) \
    X(g_uri_escape_string) \
    X(g_uri_unescape_string) \
    X(gdk_set_allowed_backends) \
    X(gtk_container_add) \
    X(gtk_container_get_type) \
    X(gtk_disable_setlocale) \
    X(gtk_init_check) \
    X(gtk_plug_get_id) \
    X(gtk_plug_get_type) \
    X(gtk_plug_new) \
    X(gtk_widget_destroy) \
    X(gtk_widget_get_allocation) \
    X(gtk_widget_get_mapped) \
    X(gtk_widget_get_type) \
    X(gtk_widget_realize) \
    X(gtk_widget_show) \
    X(gtk_window_get_type) \
    X(gtk_window_resize) \
    X(jsc_value_is_string) \
    X(jsc_value_to_string) \
    X(soup_message_headers_new) \
    X(soup_message_headers_replace) \
    X(webkit_javascript_result_get_js_value) \
    X(webkit_javascript_result_unref) \
    X(webkit_navigation_action_get_request) \
    X(webkit_navigation_policy_decision_get_navigation_action) \
    X(webkit_navigation_policy_decision_get_type) \
    X(webkit_policy_decision_ignore) \
    X(webkit_policy_decision_use) \
    X(webkit_security_manager_register_uri_scheme_as_cors_enabled) \
    X(webkit_security_manager_register_uri_scheme_as_secure) \
    X(webkit_settings_get_enable_developer_extras) \
    X(webkit_settings_set_allow_file_access_from_file_urls) \
    X(webkit_settings_set_allow_universal_access_from_file_urls) \
    X(webkit_settings_set_enable_developer_extras) \
    X(webkit_settings_set_javascript_can_open_windows_automatically) \
    X(webkit_uri_request_get_uri) \
    X(webkit_uri_scheme_request_finish_with_response) \
    X(webkit_uri_scheme_request_get_path) \
    X(webkit_uri_scheme_response_new) \
    X(webkit_uri_scheme_response_set_content_type) \
    X(webkit_uri_scheme_response_set_http_headers) \
    X(webkit_uri_scheme_response_set_status) \
    X(webkit_user_content_manager_add_script) \
    X(webkit_user_content_manager_new) \
    X(webkit_user_content_manager_register_script_message_handler) \
    X(webkit_user_content_manager_unregister_script_message_handler) \
    X(webkit_user_script_new) \
    X(webkit_user_script_unref) \
    X(webkit_web_context_get_security_manager) \
    X(webkit_web_context_new_ephemeral) \
    X(webkit_web_context_register_uri_scheme) \
    X(webkit_web_context_set_cache_model) \
    X(webkit_web_view_get_settings) \
    X(webkit_web_view_get_type) \
    X(webkit_web_view_get_uri) \
    X(webkit_web_view_load_uri) \
    X(webkit_web_view_run_javascript) \
    X(webkit_web_view_run_javascript_finish)
// Naming a deprecated function raises a warning even where only its type is wanted, and the list
// has such names, webkit_web_view_run_javascript among them.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
struct WebKitGtkFunctions
{
// Each pointer takes its type from the header's declaration, so calls through the table are
// type-checked like direct ones. decltype does not evaluate its operand, so this creates no link
// dependency on the function.
#define MIVO_WEBKITGTK_POINTER(name) decltype(&::name) name = nullptr;
    MIVO_WEBKITGTK_FUNCTIONS(MIVO_WEBKITGTK_POINTER)
#undef MIVO_WEBKITGTK_POINTER
};
G_GNUC_END_IGNORE_DEPRECATIONS

// Filled once, by the first load that finds every function; read only after that.
WebKitGtkFunctions& webKitGtk()
{
    // A function-local static: the table exists from its first use on, with null pointers until a
    // load succeeds.
    static WebKitGtkFunctions functions;
    return functions;
}

bool isWebKitGtkLoaded()
{
    // One pointer can speak for the whole table, because loadWebKitGtk() returns on an error
    // before it assigns the first one: either the full list is set or nothing is.
    return webKitGtk().gtk_init_check != nullptr;
}

juce::String loadWebKitGtk(const char* fileName, WebKitGtkFunctions& result)
{
#define MIVO_WEBKITGTK_NAME(name) #name,
    std::vector<void*> addresses;
    // The names go out in list order and the addresses are taken back in the same order below:
    // addresses[0] becomes g_bytes_new, addresses[1] becomes g_bytes_unref. A function added to
    // the list needs no change here, but it does need its own define further down.
    auto error = LazyLibrary::open(fileName, { MIVO_WEBKITGTK_FUNCTIONS(MIVO_WEBKITGTK_NAME) }, addresses);
#undef MIVO_WEBKITGTK_NAME

    if (error.isNotEmpty())
        return error;

    size_t next = 0;
#define MIVO_WEBKITGTK_TAKE(name) result.name = reinterpret_cast<decltype(result.name)>(addresses[next++]);
    MIVO_WEBKITGTK_FUNCTIONS(MIVO_WEBKITGTK_TAKE)
#undef MIVO_WEBKITGTK_TAKE
    return {};
}
} // namespace
} // namespace mivo

// From here on each of those names calls through the loaded table.
#define g_bytes_new (webKitGtk().g_bytes_new)
// The preprocessor does not expand a macro again inside its own expansion, so the inner name stays
// the table's member. These defines have to follow the struct and the loader above, which use the
// plain names for the header's functions and for the members.
#define g_bytes_unref (webKitGtk().g_bytes_unref)
#define g_cancellable_cancel (webKitGtk().g_cancellable_cancel)
#define g_cancellable_new (webKitGtk().g_cancellable_new)
#define g_error_free (webKitGtk().g_error_free)
#define g_error_matches (webKitGtk().g_error_matches)
#define g_free (webKitGtk().g_free)
#define g_io_error_quark (webKitGtk().g_io_error_quark)
#define g_main_context_iteration (webKitGtk().g_main_context_iteration)
#define g_memory_input_stream_new_from_bytes (webKitGtk().g_memory_input_stream_new_from_bytes)
#define g_object_new (webKitGtk().g_object_new)
#define g_object_unref (webKitGtk().g_object_unref)
#define g_signal_connect_data (webKitGtk().g_signal_connect_data)
#define g_signal_handlers_disconnect_matched (webKitGtk().g_signal_handlers_disconnect_matched)
#define g_type_check_instance_cast (webKitGtk().g_type_check_instance_cast)
#define g_uri_escape_string (webKitGtk().g_uri_escape_string)
#define g_uri_unescape_string (webKitGtk().g_uri_unescape_string)
#define gdk_set_allowed_backends (webKitGtk().gdk_set_allowed_backends)
#define gtk_container_add (webKitGtk().gtk_container_add)
#define gtk_container_get_type (webKitGtk().gtk_container_get_type)
#define gtk_disable_setlocale (webKitGtk().gtk_disable_setlocale)
#define gtk_init_check (webKitGtk().gtk_init_check)
#define gtk_plug_get_id (webKitGtk().gtk_plug_get_id)
#define gtk_plug_get_type (webKitGtk().gtk_plug_get_type)
#define gtk_plug_new (webKitGtk().gtk_plug_new)
#define gtk_widget_destroy (webKitGtk().gtk_widget_destroy)
#define gtk_widget_get_allocation (webKitGtk().gtk_widget_get_allocation)
#define gtk_widget_get_mapped (webKitGtk().gtk_widget_get_mapped)
#define gtk_widget_get_type (webKitGtk().gtk_widget_get_type)
#define gtk_widget_realize (webKitGtk().gtk_widget_realize)
#define gtk_widget_show (webKitGtk().gtk_widget_show)
#define gtk_window_get_type (webKitGtk().gtk_window_get_type)
#define gtk_window_resize (webKitGtk().gtk_window_resize)
#define jsc_value_is_string (webKitGtk().jsc_value_is_string)
#define jsc_value_to_string (webKitGtk().jsc_value_to_string)
#define soup_message_headers_new (webKitGtk().soup_message_headers_new)
#define soup_message_headers_replace (webKitGtk().soup_message_headers_replace)
#define webkit_javascript_result_get_js_value (webKitGtk().webkit_javascript_result_get_js_value)
#define webkit_javascript_result_unref (webKitGtk().webkit_javascript_result_unref)
#define webkit_navigation_action_get_request (webKitGtk().webkit_navigation_action_get_request)
#define webkit_navigation_policy_decision_get_navigation_action (webKitGtk().webkit_navigation_policy_decision_get_navigation_action)
#define webkit_navigation_policy_decision_get_type (webKitGtk().webkit_navigation_policy_decision_get_type)
#define webkit_policy_decision_ignore (webKitGtk().webkit_policy_decision_ignore)
#define webkit_policy_decision_use (webKitGtk().webkit_policy_decision_use)
#define webkit_security_manager_register_uri_scheme_as_cors_enabled (webKitGtk().webkit_security_manager_register_uri_scheme_as_cors_enabled)
#define webkit_security_manager_register_uri_scheme_as_secure (webKitGtk().webkit_security_manager_register_uri_scheme_as_secure)
#define webkit_settings_get_enable_developer_extras (webKitGtk().webkit_settings_get_enable_developer_extras)
#define webkit_settings_set_allow_file_access_from_file_urls (webKitGtk().webkit_settings_set_allow_file_access_from_file_urls)
#define webkit_settings_set_allow_universal_access_from_file_urls (webKitGtk().webkit_settings_set_allow_universal_access_from_file_urls)
#define webkit_settings_set_enable_developer_extras (webKitGtk().webkit_settings_set_enable_developer_extras)
#define webkit_settings_set_javascript_can_open_windows_automatically (webKitGtk().webkit_settings_set_javascript_can_open_windows_automatically)
#define webkit_uri_request_get_uri (webKitGtk().webkit_uri_request_get_uri)
#define webkit_uri_scheme_request_finish_with_response (webKitGtk().webkit_uri_scheme_request_finish_with_response)
#define webkit_uri_scheme_request_get_path (webKitGtk().webkit_uri_scheme_request_get_path)
#define webkit_uri_scheme_response_new (webKitGtk().webkit_uri_scheme_response_new)
#define webkit_uri_scheme_response_set_content_type (webKitGtk().webkit_uri_scheme_response_set_content_type)
#define webkit_uri_scheme_response_set_http_headers (webKitGtk().webkit_uri_scheme_response_set_http_headers)
#define webkit_uri_scheme_response_set_status (webKitGtk().webkit_uri_scheme_response_set_status)
#define webkit_user_content_manager_add_script (webKitGtk().webkit_user_content_manager_add_script)
#define webkit_user_content_manager_new (webKitGtk().webkit_user_content_manager_new)
#define webkit_user_content_manager_register_script_message_handler (webKitGtk().webkit_user_content_manager_register_script_message_handler)
#define webkit_user_content_manager_unregister_script_message_handler (webKitGtk().webkit_user_content_manager_unregister_script_message_handler)
#define webkit_user_script_new (webKitGtk().webkit_user_script_new)
#define webkit_user_script_unref (webKitGtk().webkit_user_script_unref)
#define webkit_web_context_get_security_manager (webKitGtk().webkit_web_context_get_security_manager)
#define webkit_web_context_new_ephemeral (webKitGtk().webkit_web_context_new_ephemeral)
#define webkit_web_context_register_uri_scheme (webKitGtk().webkit_web_context_register_uri_scheme)
#define webkit_web_context_set_cache_model (webKitGtk().webkit_web_context_set_cache_model)
#define webkit_web_view_get_settings (webKitGtk().webkit_web_view_get_settings)
#define webkit_web_view_get_type (webKitGtk().webkit_web_view_get_type)
#define webkit_web_view_get_uri (webKitGtk().webkit_web_view_get_uri)
#define webkit_web_view_load_uri (webKitGtk().webkit_web_view_load_uri)
#define webkit_web_view_run_javascript (webKitGtk().webkit_web_view_run_javascript)
#define webkit_web_view_run_javascript_finish (webKitGtk().webkit_web_view_run_javascript_finish)


namespace mivo
{
namespace
{
// The page reaches this handler as window.webkit.messageHandlers.mivoBridge, and bridgeScript
// spells that name out itself. Changing it in one place only would leave the page posting to a
// handler that is not registered.
constexpr const char* messageHandlerName = "mivoBridge";

// Each bound name becomes a page function that posts its arguments and returns a promise the
// engine resolves with the callback's answer.
constexpr const char* bridgeScript = R"js((function() {
    if (window.__mivoBridge) return;
    var pending = {}, next = 1;
    window.__mivoBridge = {
        resolve: function(id, value) { var r = pending[id]; delete pending[id]; if (r) r(value); },
        bind: function(name) {
            window[name] = function() {
                var args = Array.prototype.slice.call(arguments);
                var id = next++;
                return new Promise(function(resolve) {
                    pending[id] = resolve;
                    window.webkit.messageHandlers.mivoBridge.postMessage(JSON.stringify({ name: name, id: id, args: args }));
                });
            };
        }
    };
})();)js";

// A tick runs at most this many GTK events, so a busy page cannot stall the message thread.
constexpr int maxEventsPerTick = 64;
// With 64 events per tick, a tick each 10 ms gives GTK at most about 6400 events a second.
constexpr int pumpIntervalMs = 10;

// Runs GTK's events from a JUCE timer, since GTK's own main loop is not started here. The count of
// users keeps the timer going only while at least one view exists.
struct GtkPump : public juce::Timer
{
    void timerCallback() override { GtkWebView::pumpEvents(); }

    void addUser()
    {
        // The old count is tested: the step from 0 to 1 starts the timer, and a second view leaves
        // it as it is.
        if (users++ == 0)
            startTimer(pumpIntervalMs);
    }

    void removeUser()
    {
        // The new count is tested: from 2 to 1 the timer goes on, from 1 to 0 it stops. Each call
        // has to pair with one addUser(), as the view's constructor and destructor do.
        if (--users == 0)
            stopTimer();
    }

    int users = 0;
};

GtkPump& getPump()
{
    static GtkPump pump;
    return pump;
}

// Adds a script that runs in the top frame of each page loaded from now on, before the page's own
// scripts. It does not touch a page that is already open, which is why bind() also runs its code
// directly.
void addUserScript(WebKitUserContentManager* manager, const juce::String& source)
{
    auto* script = webkit_user_script_new(source.toRawUTF8(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // The manager holds its own reference to the script, so the one from the constructor call is
    // given back here.
    webkit_user_script_unref(script);
}

// Answers a scheme request with one complete response. g_bytes_new copies the data, so the caller
// may let go of its buffer as soon as this returns, even though WebKit reads the stream later.
void finishRequest(WebKitURISchemeRequest* request, int status, const char* mimeType, const void* data, size_t size)
{
    auto* bytes = g_bytes_new(data, size);
    auto* stream = g_memory_input_stream_new_from_bytes(bytes);
    auto* response = webkit_uri_scheme_response_new(stream, (gint64) size);
    webkit_uri_scheme_response_set_status(response, (guint) status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, mimeType);

    // Without headers the page's fetch() would see no content type.
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", mimeType);
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // WebKit holds what it still needs by references of its own; these three calls only give back
    // the ones taken above.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}
} // namespace

// Keeps the GTK and WebKit objects and the C callbacks that lead back into the view. The signal
// callbacks get the view itself as their data, so they must be disconnected before it goes; the
// scheme handler gets the link instead.
struct GtkWebView::Native
{
    // The scheme handler outlives the view when WebKit keeps the context a while: it reaches the
    // view only through this link, which the view clears when it goes.
    struct Link
    {
        GtkWebView* owner = nullptr;
    };

    static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data)
    {
        // Once the view has gone, a late request is still finished, with an empty 404, so that it
        // does not stay pending in WebKit.
        if (auto* owner = static_cast<Link*>(data)->owner)
            owner->handleResourceRequest(request);
        else
            finishRequest(request, 404, "text/plain", "", 0);
    }

    static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
    {
        auto* value = webkit_javascript_result_get_js_value(result);

        // The bridge posts the text made by JSON.stringify. A page can also post other values to
        // the handler directly, and those are dropped here.
        if (! jsc_value_is_string(value))
            return;

        // The returned text belongs to the caller, so it is freed once the JUCE string has copied
        // it.
        auto* text = jsc_value_to_string(value);
        const auto json = juce::String::fromUTF8(text);
        g_free(text);
        // This has to stay the last step: the bound callback behind it may delete the view that
        // data points to.
        static_cast<GtkWebView*>(data)->handleScriptMessage(json);
    }

    // Decides on each navigation and new-window request. Returning TRUE tells WebKit that the
    // decision has been made here; FALSE leaves it to WebKit's default handling.
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
    {
        // A response decision is not a navigation decision, so the cast below would not fit it.
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return FALSE;

        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const auto url = juce::String::fromUTF8(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        auto* owner = static_cast<GtkWebView*>(data);

        // The view never opens windows: a new-window request is refused like a foreign address.
        const bool allowed = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && owner->shouldAllowNavigation(url);

        if (! allowed)
        {
            // shouldAllowNavigation() records what it refuses, but the && above skips it for a
            // new-window request. Recording that case here puts each refused address on the list
            // once. A new window is refused even for an address in the view's own scheme.
            if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
                owner->refused.add(url);

            webkit_policy_decision_ignore(decision);
            return TRUE;
        }

        webkit_policy_decision_use(decision);
        return TRUE;
    }

    // Completes a script run and discards its value. It gets no pointer to the view, because it
    // can arrive after the view has been destroyed.
    static void onJavascriptFinished(GObject* source, GAsyncResult* result, gpointer)
    {
        GError* error = nullptr;

        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        auto* value = webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        G_GNUC_END_IGNORE_DEPRECATIONS

        if (value != nullptr)
            webkit_javascript_result_unref(value);

        if (error != nullptr)
        {
            // The destructor cancels the scripts still under way, so a cancelled run is an
            // expected end and is not logged.
            if (! g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            {
                DBG("web view script failed: " << error->message);
            }

            g_error_free(error);
        }
    }

    // Created by the view but deleted by the context's destroy callback, so the view's destructor
    // clears the owner and leaves the object alone.
    Link* link = nullptr;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;
    // Holds no reference of its own: the view is created with a floating reference, which the plug
    // takes over as its container. Destroying the plug therefore releases the view too.
    WebKitWebView* view = nullptr;
    GtkWidget* plug = nullptr;
    // Shared by the script runs of this view, so that one cancel call ends them all.
    GCancellable* cancellable = nullptr;
};

// Finds out once per process whether pages can be shown, and keeps the answer: -1 means not asked
// yet, 0 no, 1 yes. A "no" stays as well, so a DISPLAY set later changes nothing.
bool GtkWebView::isAvailable()
{
    JUCE_ASSERT_MESSAGE_THREAD
    static int state = -1;

    if (state < 0)
    {
        const char* display = std::getenv("DISPLAY");
        state = 0;

        // A host that runs GTK 2 would make GTK 3 abort the whole process at start-up.
        const bool hostUsesGtk2 = dlsym(RTLD_DEFAULT, "gtk_progress_get_type") != nullptr;

        // The tests run from left to right, so the library is not loaded at all without a display
        // or in a GTK 2 host.
        if (display != nullptr && *display != 0 && ! hostUsesGtk2 && loadLibrary(MIVO_WEBKITGTK_LIBRARY).isEmpty())
        {
            // The plug needs X11, and GTK must not switch the process's locale (number formats).
            gdk_set_allowed_backends("x11");
            gtk_disable_setlocale();
            // The two settings above take effect only when made before GTK starts, so this comes
            // after them. Unlike gtk_init, the call reports a display it cannot open instead of
            // ending the process.
            state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
        }
    }

    return state == 1;
}

// Loads the library into the shared table and returns an empty string on success, otherwise the
// reason. Once a load has succeeded, later calls return at once whatever file they name; after a
// failure the next call tries again.
juce::String GtkWebView::loadLibrary(const char* fileName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    static juce::String lastError;

    if (isWebKitGtkLoaded())
        return {};

    const auto error = loadWebKitGtk(fileName, webKitGtk());

    // Said once per reason: the view falls back to the headless one each time it is asked for.
    if (error.isNotEmpty() && error != lastError)
        juce::Logger::writeToLog("The web view cannot show pages: " + error);

    // Only the latest reason is remembered: the errors A, A, B give two log lines, while A, B, A
    // give three.
    lastError = error;
    return error;
}

// Turns a path into an address of the view's scheme, adding a leading slash where there is none.
// "my page.html" ends in "://app/my%20page.html", and an empty path in "://app/". Slashes are
// kept, but a "?" becomes "%3F" and so counts as part of the path, not as the start of a query.
// handleResourceRequest() undoes the escaping. The library has to be loaded, since the escaping is
// GLib's.
juce::String GtkWebView::getUrlForPath(const juce::String& path)
{
    const auto absolute = path.startsWithChar('/') ? path : "/" + path;
    auto* escaped = g_uri_escape_string(absolute.toRawUTF8(), "/", FALSE);
    const auto url = juce::String(scheme) + "://app" + juce::String::fromUTF8(escaped);
    g_free(escaped);
    return url;
}

GtkWebView::GtkWebView(const Options& o) : options(o), native(std::make_unique<Native>())
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert(isAvailable());

    auto& n = *native;
    n.link = new Native::Link { this };
    n.cancellable = g_cancellable_new();

    // Ephemeral: a page keeps no cookies, storage or cache on disk.
    n.context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(n.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // The context takes over the link here and deletes it through the callback when it drops the
    // handler, which may be later than the view's end.
    webkit_web_context_register_uri_scheme(n.context, scheme, Native::onSchemeRequest, n.link,
                                           [](gpointer link) { delete static_cast<Native::Link*>(link); });
    auto* security = webkit_web_context_get_security_manager(n.context);
    // Without these two registrations WebKit would not count pages of this scheme as secure
    // contexts, nor let the scheme take part in CORS requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);

    n.content = webkit_user_content_manager_new();
    // Connected before the handler is registered, so that no message can arrive without a
    // listener. The part after "::" limits the signal to this handler's messages.
    g_signal_connect(n.content, (juce::String("script-message-received::") + messageHandlerName).toRawUTF8(),
                     G_CALLBACK(Native::onScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler(n.content, messageHandlerName);
    // This has to come before the scripts that bind() adds, which call window.__mivoBridge without
    // testing for it.
    addUserScript(n.content, bridgeScript);

    // Both properties can be set only while the object is being constructed, so they are passed to
    // g_object_new and not set afterwards.
    n.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", n.context, "user-content-manager",
                                          n.content, nullptr));
    auto* settings = webkit_web_view_get_settings(n.view);
    webkit_settings_set_enable_developer_extras(settings, options.debugMode ? TRUE : FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    g_signal_connect(n.view, "decide-policy", G_CALLBACK(Native::onDecidePolicy), this);

    // The id 0 means that there is no socket yet: createNativeHost() embeds the plug later by its
    // window id.
    n.plug = gtk_plug_new(0);
    gtk_container_add(GTK_CONTAINER(n.plug), GTK_WIDGET(n.view));
    gtk_widget_show(GTK_WIDGET(n.view));
    // Realizing creates the X window now, so getPlugWindowId() has an id to give while the plug is
    // still hidden. The plug itself is shown in createNativeHost().
    gtk_widget_realize(n.plug);

    getPump().addUser();
}

GtkWebView::~GtkWebView()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& n = *native;

    // Done while the view still holds the context: after the unref below the link may already be
    // deleted. From here on scheme requests get the 404.
    n.link->owner = nullptr;
    g_cancellable_cancel(n.cancellable);
    // WebKit may keep the view and the content manager alive for longer than this object, and
    // their signals carry this pointer, so they are cut off before anything is destroyed.
    g_signal_handlers_disconnect_by_data(n.view, this);
    g_signal_handlers_disconnect_by_data(n.content, this);
    webkit_user_content_manager_unregister_script_message_handler(n.content, messageHandlerName);
    // Takes the web view inside it along, so n.view must not be used after this line.
    gtk_widget_destroy(n.plug);
    g_object_unref(n.content);
    g_object_unref(n.context);
    g_object_unref(n.cancellable);

    getPump().removeUser();
}

void GtkWebView::pumpEvents()
{
    // Before the load the iteration function is a null pointer, and this method can be called
    // without a view.
    if (! isWebKitGtkLoaded())
        return;

    // FALSE keeps the call from waiting for an event. It returns false when nothing was ready,
    // which ends the loop early: with three events ready, the fourth call stops it.
    for (int i = 0; i < maxEventsPerTick && g_main_context_iteration(nullptr, FALSE); ++i)
    {
    }
}

// Takes effect from the next page load on; evaluate() reaches the page that is open now.
void GtkWebView::addStartScript(const juce::String& javascript)
{
    addUserScript(native->content, javascript);
}

void GtkWebView::evaluate(const juce::String& javascript)
{
    runJavascript(javascript);
}

// Starts the script and returns before it has run. Its value is discarded, and an error shows up
// only in the debug log.
void GtkWebView::runJavascript(const juce::String& javascript)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    webkit_web_view_run_javascript(native->view, javascript.toRawUTF8(), native->cancellable,
                                   Native::onJavascriptFinished, nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// Offers f to the page as the function window[name]. The code goes in twice: as a start script for
// pages loaded later, and directly for the one that is open. Binding a name again replaces the
// callback. An empty name is ignored.
void GtkWebView::bind(const juce::String& name, CallbackFunction f)
{
    if (name.isEmpty())
        return;

    bound[name] = std::move(f);

    // The name goes into the page as a JSON string: it can never become code.
    const auto code = "window.__mivoBridge.bind(" + juce::JSON::toString(name) + ");";
    addUserScript(native->content, code);
    // The test matters because the open document may not have the bridge; its start script will
    // then do the binding on the next load.
    runJavascript("if (window.__mivoBridge) " + code);
}

// The argument is treated as a path under the view's scheme, even when it looks like a full web
// address, so this call cannot lead to another site.
void GtkWebView::navigate(const juce::String& path)
{
    webkit_web_view_load_uri(native->view, getUrlForPath(path).toRawUTF8());
}

// Makes the component that embeds the plug's window. It knows the window only by id, while the
// plug stays with this object and is destroyed with it. The two flags let the page take keyboard
// focus and keep it from resizing the component.
std::unique_ptr<juce::Component> GtkWebView::createNativeHost()
{
    auto host = std::make_unique<juce::XEmbedComponent>(getPlugWindowId(), true, false);
    host->setName("WebViewHost");
    gtk_widget_show(native->plug);
    return host;
}

// Only the size is used, as the plug fills its host component. GTK does not accept a window size
// below 1, so an empty rectangle gives 1 x 1.
void GtkWebView::updateBounds(juce::Rectangle<int> bounds)
{
    gtk_window_resize(GTK_WINDOW(native->plug), juce::jmax(1, bounds.getWidth()), juce::jmax(1, bounds.getHeight()));
}

// Relies on the constructor having realized the plug, since the id is that of its X window.
unsigned long GtkWebView::getPlugWindowId() const noexcept
{
    return (unsigned long) gtk_plug_get_id(GTK_PLUG(native->plug));
}

juce::String GtkWebView::getCurrentUrl() const
{
    const auto* uri = webkit_web_view_get_uri(native->view);
    // WebKit gives a null address before the first load, which becomes an empty string here.
    return uri != nullptr ? juce::String::fromUTF8(uri) : juce::String();
}

juce::Rectangle<int> GtkWebView::getAllocatedBounds() const
{
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(native->view), &a);
    // A widget that is not mapped can still report an allocation, so being mapped decides whether
    // the numbers count. An empty rectangle means that the view is not showing.
    return gtk_widget_get_mapped(GTK_WIDGET(native->view)) ? juce::Rectangle<int>(a.x, a.y, a.width, a.height)
                                                             : juce::Rectangle<int>();
}

bool GtkWebView::hasDeveloperExtras() const
{
    // Read back from WebKit's settings and not from options, so it tells what is really in force.
    return webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(native->view)) == TRUE;
}

// Serves one address of the view's scheme: the path is unescaped and handed to
// options.fetchResource, and the resource it returns is sent with status 200. A path that cannot
// be decoded, an unset fetch function and a null resource all end in the 404 below.
void GtkWebView::handleResourceRequest(void* r)
{
    auto* request = static_cast<WebKitURISchemeRequest*>(r);
    const char* rawPath = webkit_uri_scheme_request_get_path(request);
    auto* decoded = rawPath != nullptr ? g_uri_unescape_string(rawPath, nullptr) : nullptr;
    WebViewData::Resource::Ptr resource;

    // An escape that decodes to a NUL byte gives no path at all.
    if (decoded != nullptr)
    {
        const auto path = juce::String::fromUTF8(decoded);
        g_free(decoded);

        // The fetch function gets "/" for an empty path, so it does not have to handle an empty
        // string.
        if (options.fetchResource)
            resource = options.fetchResource(path.isEmpty() ? juce::String("/") : path);
    }

    if (resource == nullptr)
    {
        static constexpr char notFound[] = "Not Found";
        // The array also holds the closing zero, so one is taken off: 10 - 1 = 9 bytes are sent.
        finishRequest(request, 404, "text/plain", notFound, sizeof(notFound) - 1);
        return;
    }

    // Held in a local string so that the raw pointer passed below stays valid during the call.
    const auto mimeType = resource->mimeType.isNotEmpty() ? resource->mimeType : juce::String("application/octet-stream");
    finishRequest(request, 200, mimeType.toRawUTF8(), resource->data.getData(), resource->data.getSize());
}

// Answers one call of a bound function. A name without a callback is still answered, with an empty
// value, so the page's promise does not wait for ever; a message that cannot be parsed gets no
// answer.
void GtkWebView::handleScriptMessage(const juce::String& json)
{
    WebViewBridgeMessage message;

    if (! message.parse(json))
        return;

    juce::var result;
    auto it = bound.find(message.name);

    if (it != bound.end() && it->second)
    {
        // Taken before the callback runs, because afterwards this may already point to a deleted
        // object. Nothing of the view, bound included, may be used before the test below.
        juce::WeakReference<GtkWebView> self(this);
        result = it->second(message.argument);

        // The callback may have closed the view.
        if (self == nullptr)
            return;
    }

    runJavascript(message.createAnswer(result));
}

// Accepts the view's own scheme in upper or lower case and two blank documents, which have to
// match exactly. The colon keeps out a longer scheme that only begins with the same letters. A
// refused address is added to the list, so the call is more than a test.
bool GtkWebView::shouldAllowNavigation(const juce::String& url)
{
    if (url.startsWithIgnoreCase(juce::String(scheme) + ":") || url == "about:blank" || url == "about:srcdoc")
        return true;

    refused.add(url);
    return false;
}
} // namespace mivo
