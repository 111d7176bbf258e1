/* tablook: look a query up in a nested TAB-separated table (in progress) */
int
main(void)
{
	return 0;
}
