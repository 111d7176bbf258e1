# zozaravi: filled in with the numeric module
