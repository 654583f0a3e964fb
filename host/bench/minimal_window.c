/* The start-up benchmark's reference: the least a WebKitGTK program can do,
 * a window of the program's size loading one small page. Prints
 * "minimal page loaded" when the load finishes, then idles until ended. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  puts("minimal page loaded");
  fflush(stdout);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  GtkWidget *view = webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><html><head><meta charset=utf-8><title>one page</title></head>"
                            "<body><h1>One page</h1><p>A reference for start-up and memory.</p></body></html>",
                            "about:blank");
  gtk_main();
  return 0;
}
