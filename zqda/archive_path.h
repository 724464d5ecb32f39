#pragma once

// The one walk over the components of an archive path: "/" separates them, a leading "/" starts
// at the root, a trailing "/" ends the path without a component of its own. An empty component
// ("a//b") is a component like any other; "." and ".." are told apart for the caller.

#include <cstddef>
#include <string_view>

namespace zqda {

class PathSteps {
public:
    explicit PathSteps(std::string_view path) : rest_(path) {
        if (!rest_.empty() && rest_[0] == '/') {
            absolute_ = true;
            rest_.remove_prefix(1);
        }
    }

    bool Absolute() const { return absolute_; }

    // Moves to the next component; false past the last.
    bool Next() {
        if (rest_.empty()) return false;
        const std::size_t slash = rest_.find('/');
        slashed_ = slash != std::string_view::npos;
        name_ = rest_.substr(0, slash);
        rest_.remove_prefix(slashed_ ? slash + 1 : rest_.size());
        final_ = rest_.empty();
        return true;
    }

    // The component, whole.
    std::string_view Name() const { return name_; }
    // "." and "..".
    bool Here() const { return name_ == "."; }
    bool Up() const { return name_ == ".."; }
    // No component follows (the path ends here, or with the "/" after it).
    bool Final() const { return final_; }
    // A "/" follows the component.
    bool Slashed() const { return slashed_; }

private:
    std::string_view rest_;
    std::string_view name_;
    bool absolute_ = false;
    bool slashed_ = false;
    bool final_ = false;
};

}  // namespace zqda
