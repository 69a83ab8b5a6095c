"""English singular and plural forms of the messages that carry a count (%n).

Source texts write the count as "%n display(s)"; resources/translations/
TelvaneArbenix_en.ts (made by scripts/update-translations.sh with lupdate
-pluralonly) gets these forms, so English reads "1 display" and "2 displays".
"""

PLURALS = {
    "Updating firmware on %n display(s) via LAN.":
        ("Updating firmware on %n display via LAN.", "Updating firmware on %n displays via LAN."),
    "%n display(s) are queued.":
        ("%n display is queued.", "%n displays are queued."),
    "%n display(s) are waiting for their restart and re-read.":
        ("%n display is waiting for its restart and re-read.",
         "%n displays are waiting for their restart and re-read."),
    "%n ticked display(s) cannot be updated via LAN: %1":
        ("%n ticked display cannot be updated via LAN: %1", "%n ticked displays cannot be updated via LAN: %1"),
    "<br>The update process will take at least %n minute(s), during which time the screens will go "
    "blank and the displays will be inoperable.<br>":
        ("<br>The update process will take at least %n minute, during which time the screens will go "
         "blank and the displays will be inoperable.<br>",
         "<br>The update process will take at least %n minutes, during which time the screens will go "
         "blank and the displays will be inoperable.<br>"),
    "%n minute(s)": ("%n minute", "%n minutes"),
    "%n row(s) copied": ("%n row copied", "%n rows copied"),
    "%n display(s)": ("%n display", "%n displays"),
}
