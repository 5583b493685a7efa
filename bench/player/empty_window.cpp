// The peer of the player's start-up: an empty window of the platform's own
// toolkit, 640 x 480 at the top-left corner, filled with one colour.
#include <QApplication>
#include <QPalette>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Empty");
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(255, 0, 0));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  window.setFixedSize(640, 480);
  window.move(0, 0);
  window.show();
  return app.exec();
}
