// The tray icon through Ayatana AppIndicator: a StatusNotifier item where a host for
// one runs, an XEmbed icon otherwise, and nothing visible (but no failure) while no
// tray exists; it shows up once one appears.
#include <sys/stat.h>
#include <unistd.h>

#include "shell/gtk_backend.h"

namespace glimmerleaf::shell::gtk {

namespace {

constexpr const char* kItemIdKey = "glimmerleaf-tray-item-id";

// The shared temporary folder is a fallback: a folder of that name made by another user
// could point our write at a file of theirs choosing.
bool is_private_folder(const std::filesystem::path& folder) {
  struct stat info;
  return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// AppIndicator takes its picture from a file; written fresh at every start from the
// built-in pixels, atomically, since several instances may write it at once.
Result<std::filesystem::path> write_tray_picture(const RgbaImage& icon, const std::string& identifier) {
  GdkPixbuf* picture = pixbuf_from_image(icon);
  if (!picture) return Error{"the tray picture is empty"};
  std::string last_error;
  for (const char* base : {g_get_user_runtime_dir(), g_get_tmp_dir()}) {
    const std::filesystem::path folder = std::filesystem::path(base) / identifier;
    const std::filesystem::path path = folder / "tray-icon.png";
    const std::filesystem::path partial = folder / ("tray-icon.png." + std::to_string(getpid()));
    GError* error = nullptr;
    if (g_mkdir_with_parents(folder.c_str(), 0700) == 0 && is_private_folder(folder) &&
        gdk_pixbuf_save(picture, partial.c_str(), "png", &error, nullptr) &&
        std::rename(partial.c_str(), path.c_str()) == 0) {
      g_object_unref(picture);
      return path;
    }
    last_error = error ? error->message : "cannot write " + path.string();
    if (error) g_error_free(error);
    std::remove(partial.c_str());
  }
  g_object_unref(picture);
  return Error{"cannot write the tray picture: " + last_error};
}

// Where no StatusNotifier host runs, AppIndicator shows a GtkStatusIcon in the XEmbed tray.
// Its own one names the icon right after making it, and GTK then takes the just-shown tray
// window down and makes it again; the configure request still pending on the first window
// is counted against the second, whose map then thaws updates that were never frozen (a
// Gdk-CRITICAL at nearly every start). This indicator makes the status icon itself, unnamed.
struct Indicator {
  AppIndicator parent;
};
struct IndicatorClass {
  AppIndicatorClass parent_class;
};

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// Either button opens the menu.
void pop_up_menu(AppIndicator* indicator) {
  if (GtkMenu* menu = app_indicator_get_menu(indicator)) gtk_menu_popup_at_pointer(menu, nullptr);
}

GtkStatusIcon* make_status_icon(AppIndicator* indicator) {
  GtkStatusIcon* icon = gtk_status_icon_new_from_file(app_indicator_get_icon(indicator));
  if (const char* title = app_indicator_get_title(indicator)) {
    gtk_status_icon_set_title(icon, title);
    gtk_status_icon_set_tooltip_text(icon, title);
  }
  g_signal_connect_swapped(icon, "activate", G_CALLBACK(pop_up_menu), indicator);
  g_signal_connect_swapped(icon, "popup-menu", G_CALLBACK(pop_up_menu), indicator);
  return icon;
}

void drop_status_icon(AppIndicator* indicator, GtkStatusIcon* icon) {
  g_signal_handlers_disconnect_by_data(icon, indicator);
  gtk_status_icon_set_visible(icon, FALSE);
  g_object_unref(icon);
}

G_GNUC_END_IGNORE_DEPRECATIONS

G_DEFINE_TYPE(Indicator, indicator, APP_INDICATOR_TYPE)

void indicator_class_init(IndicatorClass* type) {
  type->parent_class.fallback = make_status_icon;
  type->parent_class.unfallback = drop_status_icon;
}

void indicator_init(Indicator*) {}

AppIndicator* new_indicator(const std::string& id, const std::filesystem::path& picture) {
  return APP_INDICATOR(g_object_new(indicator_get_type(), "id", id.c_str(), "category",
                                    "ApplicationStatus", "icon-name", picture.c_str(), nullptr));
}

}  // namespace

Result<std::unique_ptr<GtkTray>> GtkTray::create(TraySpec spec, const std::string& identifier) {
  Result<std::filesystem::path> picture = write_tray_picture(spec.icon, identifier);
  if (!picture.ok()) return Error{picture.error()};

  std::unique_ptr<GtkTray> tray(new GtkTray(std::move(spec)));
  tray->menu_ = gtk_menu_new();
  g_object_ref_sink(tray->menu_);
  for (const TrayMenuItem& entry : tray->spec_.menu) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
    g_object_set_data_full(G_OBJECT(item), kItemIdKey, g_strdup(entry.id.c_str()), g_free);
    g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), tray.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), item);
  }
  gtk_widget_show_all(tray->menu_);

  // Both mouse buttons open the menu: the indicator has no activation of its own.
  tray->indicator_ = new_indicator(tray->spec_.id, picture.value());
  app_indicator_set_title(tray->indicator_, tray->spec_.tooltip.c_str());
  app_indicator_set_menu(tray->indicator_, GTK_MENU(tray->menu_));
  app_indicator_set_status(tray->indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

GtkTray::~GtkTray() {
  if (indicator_) {
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
  }
  if (menu_) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
}

void GtkTray::on_item_activate(GtkMenuItem* item, gpointer self) {
  auto* tray = static_cast<GtkTray*>(self);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
  if (id && tray->spec_.on_menu_event) tray->spec_.on_menu_event(id);
}

}  // namespace glimmerleaf::shell::gtk
