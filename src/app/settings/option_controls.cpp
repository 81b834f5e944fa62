/*
 * Moves option values between Options and the controls under a settings root by walking the option
 * table. bound_options keeps the Settings-subkey options that have a control of the matching
 * class. load_controls and store_controls then apply one step per kind to each of them. An
 * option's field is a variant holding a callable that yields a reference into Options; the
 * switch's kind must match the variant's alternative, or std::get throws.
 */
#include "app/settings/option_controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>
#include <algorithm>

namespace tarvolo::app {

namespace {

using settings::OptionDescriptor;
using settings::OptionKind;
using settings::Options;

QString name_of(const OptionDescriptor& option)
{
    return QString::fromUtf8(option.name.data(), static_cast<qsizetype>(option.name.size()));
}

// Because of the type filter, a control with the option's name but another class is not found.
template <class Control>
Control* find(const QWidget& root, const OptionDescriptor& option)
{
    return root.findChild<Control*>(name_of(option));
}

void load_one(const QWidget& root, const OptionDescriptor& option, Options& options)
{
    switch (option.kind) {
    case OptionKind::Flag:
        if (auto* button = find<QAbstractButton>(root, option)) {
            button->setChecked(std::get<settings::FlagField>(option.field)(options));
        }
        break;
    case OptionKind::Integer:
        if (auto* spin = find<QSpinBox>(root, option)) {
            spin->setValue(std::get<settings::IntegerField>(option.field)(options));
        }
        break;
    case OptionKind::List:
        if (auto* combo = find<QComboBox>(root, option)) {
            // A stored index outside the combo's items shows the first item: index 5 with three
            // items selects item 0.
            const int index = std::get<settings::IntegerField>(option.field)(options);
            combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
        }
        break;
    case OptionKind::Text:
        if (auto* edit = find<QLineEdit>(root, option)) {
            edit->setText(QString::fromStdString(std::get<settings::TextField>(option.field)(options)));
        }
        break;
    case OptionKind::Secret:
        if (auto* edit = find<QLineEdit>(root, option)) {
            // The secret is revealed into the line edit as text, and on store it is wrapped back
            // into a Secret.
            edit->setText(QString::fromStdString(std::get<settings::SecretField>(option.field)(options).reveal()));
        }
        break;
    }
}

void store_one(const QWidget& root, const OptionDescriptor& option, Options& options)
{
    switch (option.kind) {
    case OptionKind::Flag:
        if (const auto* button = find<QAbstractButton>(root, option)) {
            std::get<settings::FlagField>(option.field)(options) = button->isChecked();
        }
        break;
    case OptionKind::Integer:
        if (const auto* spin = find<QSpinBox>(root, option)) {
            std::get<settings::IntegerField>(option.field)(options) = spin->value();
        }
        break;
    case OptionKind::List:
        if (const auto* combo = find<QComboBox>(root, option)) {
            // An empty combo reports -1, which is stored as 0.
            std::get<settings::IntegerField>(option.field)(options) = std::max(0, combo->currentIndex());
        }
        break;
    case OptionKind::Text:
        if (const auto* edit = find<QLineEdit>(root, option)) {
            std::get<settings::TextField>(option.field)(options) = edit->text().toStdString();
        }
        break;
    case OptionKind::Secret:
        if (const auto* edit = find<QLineEdit>(root, option)) {
            std::get<settings::SecretField>(option.field)(options) = settings::Secret(edit->text().toStdString());
        }
        break;
    }
}

} // namespace

std::vector<const OptionDescriptor*> bound_options(const QWidget& root)
{
    std::vector<const OptionDescriptor*> bound;
    for (const auto& option : settings::option_table()) {
        // Options of other subkeys are never bound, even when a control with the same name exists.
        if (option.subkey == settings::kSettingsSubkey && control_of(root, option) != nullptr) {
            bound.push_back(&option);
        }
    }
    return bound;
}

QWidget* control_of(const QWidget& root, const OptionDescriptor& option)
{
    switch (option.kind) {
    case OptionKind::Flag:
        return find<QAbstractButton>(root, option);
    case OptionKind::Integer:
        return find<QSpinBox>(root, option);
    case OptionKind::List:
        return find<QComboBox>(root, option);
    case OptionKind::Text:
    case OptionKind::Secret:
        return find<QLineEdit>(root, option);
    }
    // Reached only for a kind outside the enum's listed values.
    return nullptr;
}

void load_controls(const QWidget& root, const Options& options)
{
    // The table's accessors hand out references; reading through a copy keeps `options` const.
    Options source = options;
    for (const auto* option : bound_options(root)) {
        load_one(root, *option, source);
    }
}

// Options without a bound control keep the values already held in `options`.
void store_controls(const QWidget& root, Options& options)
{
    for (const auto* option : bound_options(root)) {
        store_one(root, *option, options);
    }
}

} // namespace tarvolo::app
