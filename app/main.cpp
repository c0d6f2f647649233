// Wendaro: program entry.

#include <gtkmm.h>

namespace {

class MainWindow : public Gtk::ApplicationWindow {
 public:
  MainWindow() {
    set_title("Wendaro");
    set_default_size(1000, 620);
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  auto app = Gtk::Application::create("org.orvane.kit.tove1.apps.Wendaro");
  return app->make_window_and_run<MainWindow>(argc, argv);
}
