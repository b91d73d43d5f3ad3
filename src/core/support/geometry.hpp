#pragma once

// Plain geometry values shared by every subsystem. Which coordinate system a value is in
// (normalised lower-left origin, or screen points with a top-left origin) is said by the
// field or parameter that holds it.

namespace orlo {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool intersects(const Rect& other) const {
        return x < other.maxX() && other.x < maxX() && y < other.maxY() && other.y < maxY();
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace orlo
