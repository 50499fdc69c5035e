#pragma once
// The router password dialog, and the sign-in that every box settings action starts with.

#include <memory>
#include <string>

#include "base/result.h"
#include "gateway/sign_in.h"
#include "ui/window.h"

namespace kestrin {

struct App;

enum class PasswordControl : int {
  password_label,
  password_box,
  show_password,
  explanation,
  save,
  cancel
};

inline constexpr char kPasswordDialogTitle[] = "T-Mobile Kestrin router password";

const WindowDesign& password_window_design();
std::unique_ptr<Window> build_password_window(int dpi);
void wire_password_window(const std::shared_ptr<App>& app);

// Opens the dialog with an empty password box, in front, with the focus in the box.
void open_password_dialog(App& app);

void on_show_password_clicked(App& app);
void on_save_password_clicked(App& app);
void on_cancel_password_clicked(App& app);

}  // namespace kestrin
