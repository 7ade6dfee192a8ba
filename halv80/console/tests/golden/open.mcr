{BAR
PF 'bar'
