// The standard dialogs on the desktop: GTK 3's file chooser. The chooser
// runs without a loop of its own: we turn GTK's loop a step at a time and
// our queue between steps, so that our timers and painting go on.
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "platform/backend.h"
#include "platform/gtk/gtk_module.h"

namespace platform {

namespace {

// The program's conversions, handed over with every call.
GtkModuleText g_text;
std::string NativePath(const char* cp949Path) { return g_text.nativePath(cp949Path); }
std::string Cp949ToUtf8(const std::string& cp949) { return g_text.cp949ToUtf8(cp949); }
std::string Utf8ToCp949(const std::string& utf8) { return g_text.utf8ToCp949(utf8); }

bool EnsureGtk() {
    static int ok = -1;
    if (ok < 0) {
        // Without a session bus the chooser's settings cannot be stored;
        // keep them in memory rather than failing (and warning) on every change.
        if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
        ok = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    }
    return ok == 1;
}

std::string AbsoluteNative(const std::string& cp949) {
    const std::string p = NativePath(cp949.c_str());
    const char* source = p.empty() ? "." : p.c_str();
    char resolved[PATH_MAX];
    return std::string(realpath(source, resolved) ? resolved : source);
}

// "*.mpk" matches "*.MPK" as well, as the desktop's file names ignore case.
std::string CaseFreePattern(const std::string& pattern) {
    std::string out;
    for (char c : pattern) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            const char group[] = {'[', char(c | 0x20), char(c & ~0x20), ']', 0};
            out.append(group);
        } else {
            out += c;
        }
    }
    return out;
}

void g_free_rect(gpointer p) { delete static_cast<GdkRectangle*>(p); }

// A chooser of a usual dialog's size (never more than most of the screen),
// centred on the window it belongs to and kept over it by the window
// manager; without an owner it is centred on the screen.
void PlaceOver(GtkWidget* dialog, const GtkDialogOwner& owner) {
    GtkWindow* window = GTK_WINDOW(dialog);
    GdkRectangle screen{0, 0, 1024, 768};
    if (GdkMonitor* m = gdk_display_get_primary_monitor(gdk_display_get_default())) gdk_monitor_get_workarea(m, &screen);
    else if (gdk_display_get_n_monitors(gdk_display_get_default()) > 0)
        gdk_monitor_get_workarea(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
    const int width = std::min(720, screen.width * 9 / 10), height = std::min(480, screen.height * 9 / 10);
    gtk_window_set_default_size(window, width, height);
    const bool hasOwner = owner.rect.right > owner.rect.left && owner.rect.bottom > owner.rect.top;
    const int cx = hasOwner ? (owner.rect.left + owner.rect.right) / 2 : screen.x + screen.width / 2;
    const int cy = hasOwner ? (owner.rect.top + owner.rect.bottom) / 2 : screen.y + screen.height / 2;
    const int x = std::clamp(cx - width / 2, screen.x, std::max(screen.x, screen.x + screen.width - width));
    const int y = std::clamp(cy - height / 2, screen.y, std::max(screen.y, screen.y + screen.height - height));
    // The chooser sizes itself when it is mapped (from its stored settings,
    // which may fill the screen); the place is applied again after that.
    auto* place = new GdkRectangle{x, y, width, height};
    g_object_set_data_full(G_OBJECT(dialog), "sobrel-place", place, g_free_rect);
    gtk_window_move(window, x, y);
    bool transient = false;
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (owner.x11Window && GDK_IS_X11_DISPLAY(display)) {
        gtk_widget_realize(dialog);
        if (GdkWindow* parent = gdk_x11_window_foreign_new_for_display(display, owner.x11Window)) {
            gdk_window_set_transient_for(gtk_widget_get_window(dialog), parent);
            g_object_unref(parent);
            transient = true;
        }
    }
#endif
    // Without an owner the window manager knows of, at least stay in front.
    if (!transient) gtk_window_set_keep_above(window, TRUE);
}

void ApplyPlace(GtkWidget* dialog) {
    auto* place = static_cast<GdkRectangle*>(g_object_get_data(G_OBJECT(dialog), "sobrel-place"));
    if (!place) return;
    gtk_window_resize(GTK_WINDOW(dialog), place->width, place->height);
    gtk_window_move(GTK_WINDOW(dialog), place->x, place->y);
}

int RunNonBlocking(GtkWidget* dialog, const ModalPump& pump) {
    int response = GTK_RESPONSE_NONE;
    // Connected for this run only: the file chooser runs again after a name
    // that must exist does not, and `response` lives on this frame.
    const gulong handler = g_signal_connect(
        dialog, "response", G_CALLBACK(+[](GtkDialog*, gint r, gpointer p) { *static_cast<int*>(p) = r; }), &response);
    // Escape and the close box answer through "response"; the window is ours to destroy.
    const gulong onDelete = g_signal_connect(dialog, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    gtk_widget_show_all(dialog);
    ApplyPlace(dialog);
    while (response == GTK_RESPONSE_NONE) {
        bool busy = false;
        while (gtk_events_pending()) {
            gtk_main_iteration_do(FALSE);
            busy = true;
        }
        pump();
        if (!busy) g_usleep(5000);
    }
    g_signal_handler_disconnect(dialog, handler);
    g_signal_handler_disconnect(dialog, onDelete);
    return response;
}

void Finish(GtkWidget* dialog) {
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

}  // namespace

bool GtkFileDialog(const FileDialogRequest& r, std::string* path, const ModalPump& pump, const GtkDialogOwner& owner) {
    if (!EnsureGtk()) return false;
    std::string title = r.title.empty() ? (r.open ? "열기" : "다른 이름으로 저장") : Cp949ToUtf8(r.title);
    if (r.title.empty()) title = Cp949ToUtf8(title);  // the literals above are code page 949 too
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        title.c_str(), nullptr, r.open ? GTK_FILE_CHOOSER_ACTION_OPEN : GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
        GTK_RESPONSE_CANCEL, r.open ? "_Open" : "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    PlaceOver(dialog, owner);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!r.initialDir.empty()) gtk_file_chooser_set_current_folder(chooser, AbsoluteNative(r.initialDir).c_str());
    if (!r.initialName.empty()) {
        if (r.open) gtk_file_chooser_set_filename(chooser, AbsoluteNative(r.initialName).c_str());
        else gtk_file_chooser_set_current_name(chooser, Cp949ToUtf8(r.initialName).c_str());
    }
    // The chooser asks its own overwrite question.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, r.overwritePrompt ? TRUE : FALSE);
    int index = 0;
    for (const auto& f : r.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, Cp949ToUtf8(f.text).c_str());
        for (const auto& p : f.patterns) gtk_file_filter_add_pattern(filter, CaseFreePattern(p).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
        if (index++ == r.filterIndex) gtk_file_chooser_set_filter(chooser, filter);
    }
    bool ok = false;
    for (;;) {
        if (RunNonBlocking(dialog, pump) != GTK_RESPONSE_ACCEPT) break;
        char* name = gtk_file_chooser_get_filename(chooser);
        if (!name) break;
        std::string chosen = name;
        g_free(name);
        if (r.open && r.mustExist && access(chosen.c_str(), F_OK) != 0) continue;  // ask again
        if (path) *path = Utf8ToCp949(chosen);
        ok = true;
        break;
    }
    Finish(dialog);
    return ok;
}

bool GtkFolderDialog(const FolderDialogRequest& r, std::string* path, FolderBrowserControl* control,
                     const ModalPump& pump, const GtkDialogOwner& owner) {
    if (!EnsureGtk()) return false;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(Cp949ToUtf8(r.title).c_str(), nullptr,
                                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    PlaceOver(dialog, owner);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // The status line the program writes into.
    GtkWidget* status = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(status), 0.0f);
    gtk_file_chooser_set_extra_widget(chooser, status);
    control->setStatusText = [status](const std::string& text) {
        gtk_label_set_text(GTK_LABEL(status), Cp949ToUtf8(text).c_str());
    };
    control->setSelection = [chooser](const std::string& p) {
        if (!p.empty()) gtk_file_chooser_set_filename(chooser, AbsoluteNative(p).c_str());
    };
    struct Ctx {
        const FolderDialogRequest* r;
    } ctx{&r};
    g_signal_connect(dialog, "selection-changed", G_CALLBACK(+[](GtkFileChooser* c, gpointer p) {
                         auto* x = static_cast<Ctx*>(p);
                         char* name = gtk_file_chooser_get_filename(c);
                         if (!name) return;
                         std::string cp = Utf8ToCp949(name);
                         g_free(name);
                         if (x->r->onSelChanged) x->r->onSelChanged(nullptr, cp);
                     }),
                     &ctx);
    if (r.onInitialized) r.onInitialized(nullptr);
    bool ok = false;
    if (RunNonBlocking(dialog, pump) == GTK_RESPONSE_ACCEPT) {
        if (char* name = gtk_file_chooser_get_filename(chooser)) {
            if (path) *path = Utf8ToCp949(name);
            g_free(name);
            ok = true;
        }
    }
    control->setStatusText = nullptr;
    control->setSelection = nullptr;
    Finish(dialog);
    return ok;
}

}  // namespace platform

// The module's entry points, looked up by name when the first chooser opens
// (platform/module.h): GTK and its libraries load only then.
extern "C" __attribute__((visibility("default"))) bool SobrelGtkFileDialog(const platform::FileDialogRequest& r,
                                                                           std::string* path,
                                                                           const platform::ModalPump& pump,
                                                                           const platform::GtkModuleText& text,
                                                                           const platform::GtkDialogOwner& owner) {
    platform::g_text = text;
    return platform::GtkFileDialog(r, path, pump, owner);
}

extern "C" __attribute__((visibility("default"))) bool SobrelGtkFolderDialog(const platform::FolderDialogRequest& r,
                                                                             std::string* path,
                                                                             platform::FolderBrowserControl* control,
                                                                             const platform::ModalPump& pump,
                                                                             const platform::GtkModuleText& text,
                                                                             const platform::GtkDialogOwner& owner) {
    platform::g_text = text;
    return platform::GtkFolderDialog(r, path, control, pump, owner);
}
