/*
 * Describes QuorlinWidget to Qt Designer: the name, group, tool tip and header shown for it, a new
 * widget for each placement, and the form fragment that places one at 400 x 300.
 */
#include "quorlin_designer_plugin.h"

#include <QIcon>

#include "quorlin/widget/quorlin_widget.h"

QString QuorlinDesignerPlugin::name() const { return QStringLiteral("QuorlinWidget"); }

QString QuorlinDesignerPlugin::group() const { return QStringLiteral("Display Widgets"); }

QString QuorlinDesignerPlugin::toolTip() const {
  return QStringLiteral("Quorlin viewer of scanned documents, drawings, pictures and tables");
}

QString QuorlinDesignerPlugin::whatsThis() const {
  return QStringLiteral("Shows a document named in FileName when Action is set to rView; zooms, pans, "
                        "scrolls, rotates and turns pages.");
}

// Designer writes this path into the forms' generated code, so it matches the path the widget's
// header is included by.
QString QuorlinDesignerPlugin::includeFile() const { return QStringLiteral("quorlin/widget/quorlin_widget.h"); }

QIcon QuorlinDesignerPlugin::icon() const { return QIcon(); }

QWidget* QuorlinDesignerPlugin::createWidget(QWidget* parent) { return new QuorlinWidget(parent); }

// The class attribute matches name(), which is how Designer ties this fragment to the plugin.
QString QuorlinDesignerPlugin::domXml() const {
  return QStringLiteral(
      "<ui language=\"c++\">\n"
      " <widget class=\"QuorlinWidget\" name=\"quorlinWidget\">\n"
      "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>400</width><height>300</height></rect></property>\n"
      " </widget>\n"
      "</ui>\n");
}
