/* Stand-ins for the libraries that pkgdown's default head loads from CDNs,
 * so that the site works read from files, without a network:
 * - Toc.init builds the article's table of contents from its h2/h3 headings
 *   (what bootstrap-toc did);
 * - $.fn.headroom and $.fn.autocomplete do nothing (the navbar stays put,
 *   and the site has no search box: a search index cannot be fetched from
 *   files);
 * - ClipboardJS reports no support, so no copy buttons are added;
 * - Mark marks nothing (it highlights search terms, and there is no search).
 */
(function ($) {
  "use strict";

  function slug(text, taken) {
    var base = text.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-|-$/g, "") || "section";
    var id = base, n = 1;
    while (taken[id] || document.getElementById(id)) id = base + "-" + (n++);
    taken[id] = true;
    return id;
  }

  function headingId(heading, taken) {
    if (heading.id) return heading.id;
    var parent = heading.parentElement;
    if (parent && parent.classList.contains("section") && parent.id) return parent.id;
    heading.id = slug(heading.textContent, taken);
    return heading.id;
  }

  window.Toc = {
    init: function (options) {
      var nav = options.$nav;
      if (!nav || !nav.length) return;
      var taken = {};
      var list = $("<ul class='nav nav-pills flex-column'></ul>");
      var current = null;
      options.$scope.filter("h2, h3").each(function () {
        var heading = this;
        if ($(heading).closest("#toc").length) return;
        var text = $(heading).clone().children(".anchor").remove().end().text().trim();
        var item = $("<li class='nav-item'></li>").append(
          $("<a class='nav-link'></a>").attr("href", "#" + headingId(heading, taken)).text(text));
        if (heading.tagName === "H2" || current === null) {
          list.append(item);
          current = item;
        } else {
          var sub = current.children("ul");
          if (!sub.length) sub = $("<ul class='nav nav-pills flex-column'></ul>").appendTo(current);
          sub.append(item);
        }
      });
      nav.append(list);
    }
  };

  $.fn.headroom = function () { return this; };
  $.fn.autocomplete = function () { return this; };

  window.ClipboardJS = function () {};
  window.ClipboardJS.isSupported = function () { return false; };

  window.Mark = function () {};
  window.Mark.prototype.mark = function () {};
})(window.jQuery);
