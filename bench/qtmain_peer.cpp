// The peer of the designer's start-up benchmark: a bare Qt main window with
// a menu bar, what a user would compare the designer's start with. Its File
// menu's Exit (Alt+F, X) closes it, as the benchmark closes the designer.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Qt main window");
  QMenu* file = window.menuBar()->addMenu("&File");
  file->addAction("E&xit", &app, &QApplication::quit);
  for (const char* name : {"&Edit", "&View", "&Window", "&Help"}) window.menuBar()->addMenu(name);
  window.resize(800, 600);
  window.show();
  return app.exec();
}
