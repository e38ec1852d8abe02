[[PARAMETERS]]
// The nitro flame: a baked voxel shell whose colours are brightness (carried in the texture
// coordinates as the plain-colour voxel bodies carry them), tinted, its bright core nearly opaque
// and its dim fringe thin, so it shows as flame over sand and snow as well as over dark road.
float4 diffuseColor = {1.0, 0.45882353, 0.21960784, 1.0};

[[CONTEXTS]]
context TRANSLUCENT
{
	VertexShader = compile VS_FLAME;
	PixelShader = compile FS_FLAME;
	ZWriteEnable = false;
	BlendMode = Blend;
}

[[VS_FLAME]]
#include "utilityLib/vertCommon.glsl"
uniform mat4 viewProjMat;
attribute vec3 vertPos;
attribute vec2 texCoords0;
attribute vec2 texCoords1;
varying vec3 brightness;

void main( void )
{
	vec2 data = texCoords0 - floor( texCoords0 );
	brightness = vec3( data, texCoords1.x ) * ( 256.0 / 255.0 );
	gl_Position = viewProjMat * calcWorldPos( vec4( vertPos, 1.0 ) );
}

[[FS_FLAME]]
precision highp float;
uniform vec4 diffuseColor;
varying vec3 brightness;

void main( void )
{
	// The hottest cells burn towards white whatever the tint.
	float heat = brightness.r;
	vec3 colour = mix( diffuseColor.rgb, vec3( 1.0, 0.97, 0.85 ), smoothstep( 0.6, 1.0, heat ) * 0.7 );
	gl_FragColor = vec4( colour * ( 0.8 + 0.3 * heat ), 0.55 + 0.4 * heat );
}
