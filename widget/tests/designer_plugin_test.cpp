// The Designer plugin, loaded as Qt Designer loads it.
#include <QPluginLoader>

#include "qt_test_application.h"
#include "quorlin/widget/quorlin_widget.h"

#ifdef QUORLIN_DESIGNER_PLUGIN
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

namespace {

TEST(DesignerPlugin, OffersQuorlinWidgetWithItsProperties) {
  // QUORLIN_DESIGNER_PLUGIN names the plugin file; without it this test is not compiled at all.
  QPluginLoader loader(QStringLiteral(QUORLIN_DESIGNER_PLUGIN));
  QObject* instance = loader.instance();
  ASSERT_NE(instance, nullptr) << loader.errorString().toStdString();
  // The cast works through the plugin's Q_INTERFACES declaration, as Designer's own loading does.
  auto* plugin = qobject_cast<QDesignerCustomWidgetInterface*>(instance);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->name(), QStringLiteral("QuorlinWidget"));
  EXPECT_EQ(plugin->includeFile(), QStringLiteral("quorlin/widget/quorlin_widget.h"));
  EXPECT_TRUE(plugin->domXml().contains(QStringLiteral("class=\"QuorlinWidget\"")));
  // createWidget with no parent leaves ownership with the test's unique_ptr.
  std::unique_ptr<QWidget> made(plugin->createWidget(nullptr));
  auto* widget = qobject_cast<QuorlinWidget*>(made.get());
  ASSERT_NE(widget, nullptr);
  // A placed widget needs the real control, not only the Qt shell.
  EXPECT_TRUE(widget->hasControl()) << widget->errorString().toStdString();
  // The property editor reads and writes through the meta-object.
  ASSERT_TRUE(widget->setProperty("ViewFlag", 0x20));
  EXPECT_EQ(widget->property("ViewFlag").toInt(), 0x20);
  // A fresh control reports RasterScale 0, the first enumerator Normal.
  EXPECT_EQ(widget->property("RasterScale").toInt(), QuorlinWidget::Normal);
}

}  // namespace
#endif
