// Set the properties of this object to the parameter values
var data = {
};