// The controls pane of the kit demo.

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "tests/Basalt/UI/AppKit/KitDemoLayers.h"
#include "tests/Basalt/UI/AppKit/KitDemoPanes.h"

using namespace appkit;

namespace wendaro::testing {

namespace {

// A package panel row: name, room, version pop-up stand-in, action buttons;
// a hidden button takes no room.
std::shared_ptr<NSStackView> packageRow(const std::string& name, const std::string& version, const std::string& action,
                                        bool withHiddenButton) {
  auto factory = basalt::OvViewFactoryAppKitImp::shared();
  basalt::OvStackArguments row;
  row.identifier = "row-" + name;
  // Stays null unless a hidden button is asked for, and goes into row.views either way. The stack
  // factory therefore has to accept a null entry between the version and action buttons.
  std::shared_ptr<NSView> hidden;
  if (withHiddenButton) {
    hidden = factory->makePushButton("Cancel", nullptr);
    hidden->setIdentifier("hidden-button");
    hidden->setHidden(true);
  }
  // The room has no height of its own: a centred row gives it none.
  auto room = factory->makeSpacer(std::nullopt, 8, true);
  room->heightAnchor()->constraintEqualToConstant(0)->setActive(true);
  row.views = {NSTextField::labelWithString(name), room, factory->makePushButton(version, nullptr), hidden,
               factory->makePushButton(action, nullptr)};
  auto stack = factory->makeHorizontalStack(row);
  // The order is top, left, bottom, right: 6 above and below, 8 at the sides.
  stack->setEdgeInsets(NSEdgeInsetsMake(6, 8, 6, 8));
  return stack;
}

}  // namespace

// Shown under the name "layout" in KitDemoPanes.cpp; the name "controls" belongs to
// makeKitControlsPane.
std::shared_ptr<NSView> makeControlsPane() {
  auto factory = basalt::OvViewFactoryAppKitImp::shared();
  auto root = make<NSView>(basalt::defaultViewFrame());

  // Package rows in a divider view, which draws a line between them.
  auto divider = factory->makeSubviewDividerView({});
  divider->setIdentifier("divider");
  // The row placed last. It is null only for the first row, which hangs from the divider's top;
  // each later one hangs from the bottom of the row before it.
  std::shared_ptr<NSView> above;
  for (const auto& row : {packageRow("swift-argument-parser", "1.3.0", "Update", false),
                          packageRow("swift-log", "1.5.4", "Update", false),
                          packageRow("swift-nio", "2.62.0", "Remove", true)}) {
    divider->addSubview(row);
    NSLayoutConstraint::activate({row->leadingAnchor()->constraintEqualToAnchor(divider->leadingAnchor()),
                                  row->trailingAnchor()->constraintEqualToAnchor(divider->trailingAnchor()),
                                  above ? row->topAnchor()->constraintEqualToAnchor(above->bottomAnchor())
                                        : row->topAnchor()->constraintEqualToAnchor(divider->topAnchor())});
    above = row;
  }
  // Closes the chain with the last row, so the rows' heights add up to the divider's height.
  // Without this the divider's height would not follow its content.
  NSLayoutConstraint::activate({above->bottomAnchor()->constraintEqualToAnchor(divider->bottomAnchor())});

  // Colour views: a plain colour view and a colour box.
  auto swatchView = factory->makeColorView(NSColor::withRGB(0x3584e4, 1), false);
  swatchView->setIdentifier("swatch-view");
  auto swatchBox = factory->makeColorView(NSColor::withRGB(0xe66100, 1), true);
  swatchBox->setIdentifier("swatch-box");
  // Both swatches get the same fixed 48 x 24, whichever kind of view makeColorView returned.
  for (const auto& swatch : {swatchView, swatchBox}) {
    NSLayoutConstraint::activate({swatch->widthAnchor()->constraintEqualToConstant(48),
                                  swatch->heightAnchor()->constraintEqualToConstant(24)});
  }
  basalt::OvStackArguments swatches;
  swatches.identifier = "swatches";
  swatches.views = {NSTextField::labelWithString("Colours:"), swatchView, swatchBox};
  auto swatchRow = factory->makeHorizontalStack(swatches);

  auto separator = factory->makeHorizontalSeparator();
  separator->setIdentifier("separator");

  // Layered views: a rotating image, borders and a gradient, item frames.
  auto layers = wendaro::testing::makeLayersGroup();
  // The group places its children by frames, so nothing inside it tells the layout how big it is.
  // Its 320 x 120 frame is read here and turned into width and height constraints, so a change of
  // size in makeLayersGroup carries over by itself.
  NSSize layersSize = layers->frame().size;
  layers->setTranslatesAutoresizingMaskIntoConstraints(false);
  NSLayoutConstraint::activate({layers->widthAnchor()->constraintEqualToConstant(layersSize.width),
                                layers->heightAnchor()->constraintEqualToConstant(layersSize.height)});

  // All four go into the root before the constraints are activated, because a constraint needs its
  // two views to share an ancestor.
  root->addSubview(divider);
  root->addSubview(separator);
  root->addSubview(swatchRow);
  root->addSubview(layers);
  // The keys are the names used in the formats below and are separate from the views' identifiers;
  // a renamed key must change there too.
  NSLayoutConstraint::Views views{
      {"divider", divider}, {"separator", separator}, {"swatches", swatchRow}, {"layers", layers}};
  // The divider and separator are pinned on both sides and stretch with the window. The swatches
  // and layers have no right-hand pin and keep their own width. Spare height goes into the (>=20)
  // gap at the bottom.
  for (const char* format : {"H:|-[divider]-|", "H:|-[separator]-|", "H:|-[swatches]", "H:|-[layers]",
                             "V:|-[divider]-[separator]-[swatches]-[layers]-(>=20)-|"}) {
    NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, views));
  }
  return root;
}

}  // namespace wendaro::testing
