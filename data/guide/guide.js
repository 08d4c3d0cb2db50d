// The guide overlay's page: asks the program for the tips of the guide over
// the web channel ("webTransport") and shows them one after the other: the
// highlighted rectangle with the rest dimmed, the tip text beside it and a
// button that goes on to the next tip or, on the last, closes the overlay.
"use strict";

(function () {
    var GAP = 12;
    var transport = null;
    var items = [];
    var current = -1;

    function element(id) {
        return document.getElementById(id);
    }

    // Top left corner of a tip of size w x h beside the highlight, by the
    // item's position.
    function tipPlace(item, w, h) {
        var below = item.y + item.height + GAP;
        var above = item.y - h - GAP;
        var middle = item.y + (item.height - h) / 2;
        switch (item.position) {
        case "bottom":
            return { left: item.x + (item.width - w) / 2, top: below, vertical: true, other: above };
        case "bottomRight":
            return { left: item.x + item.width / 2, top: below, vertical: true, other: above };
        case "topRight":
            return { left: item.x + item.width / 2, top: above, vertical: true, other: below };
        case "left":
            return { left: item.x - w - GAP, top: middle, vertical: false, other: item.x + item.width + GAP };
        case "right":
        default:
            return { left: item.x + item.width + GAP, top: middle, vertical: false, other: item.x - w - GAP };
        }
    }

    // True when [value, value + size) lies inside a window side of room
    // (always when the window has no size yet).
    function fits(value, size, room) {
        return room <= 0 || (value >= 0 && value + size <= room);
    }

    // Keeps the tip inside the window when the window has a size.
    function clamp(value, size, room) {
        if (room <= 0) {
            return Math.max(0, value);
        }
        return Math.max(0, Math.min(value, room - size));
    }

    // The place of the tip: on the side the item asks for, on the opposite
    // side when it does not fit there, moved along the side into the window.
    function placeTip(item, w, h) {
        var place = tipPlace(item, w, h);
        var roomW = window.innerWidth;
        var roomH = window.innerHeight;
        if (place.vertical) {
            if (!fits(place.top, h, roomH) && fits(place.other, h, roomH)) {
                place.top = place.other;
            }
        } else if (!fits(place.left, w, roomW) && fits(place.other, w, roomW)) {
            place.left = place.other;
        }
        return { left: clamp(place.left, w, roomW), top: clamp(place.top, h, roomH) };
    }

    function showStep(index) {
        var item = items[index];
        var highlight = element("highlight");
        var tip = element("tip");
        current = index;
        document.body.dataset.step = String(index);

        highlight.style.left = item.x + "px";
        highlight.style.top = item.y + "px";
        highlight.style.width = item.width + "px";
        highlight.style.height = item.height + "px";
        highlight.style.display = "block";

        element("tipText").textContent = item.tip;
        element("next").textContent = item.rightBtnText;
        element("stepCount").textContent = items.length > 1 ? (index + 1) + "/" + items.length : "";

        // Measured before it is placed, so it never shows in the wrong place.
        tip.style.visibility = "hidden";
        tip.style.display = "block";
        var place = placeTip(item, tip.offsetWidth, tip.offsetHeight);
        tip.style.left = place.left + "px";
        tip.style.top = place.top + "px";
        tip.style.visibility = "visible";
        element("next").focus();
    }

    function close() {
        element("highlight").style.display = "none";
        element("tip").style.display = "none";
        document.body.dataset.step = "closed";
        if (transport) {
            transport.closeTips();
        }
    }

    function next() {
        if (current + 1 < items.length) {
            showStep(current + 1);
        } else {
            close();
        }
    }

    function start(list) {
        items = list || [];
        document.body.dataset.steps = String(items.length);
        if (items.length === 0) {
            // Nothing to point at: the overlay must not stay over the window.
            close();
            return;
        }
        showStep(0);
    }

    window.addEventListener("resize", function () {
        if (current >= 0 && current < items.length) {
            showStep(current);
        }
    });

    window.addEventListener("load", function () {
        element("next").addEventListener("click", next);
        if (typeof qt === "undefined" || typeof QWebChannel === "undefined") {
            document.body.dataset.step = "nochannel";
            return;
        }
        new QWebChannel(qt.webChannelTransport, function (channel) {
            transport = channel.objects.webTransport;
            transport.guideConfig(start);
        });
    });
})();
